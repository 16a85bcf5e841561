// The replacement check; see replace_check.h. The request sizes are worked
// out here from the sizing rules alone: a first request of srcLen + chunk + 1
// (srcLen + 1 when the text does not grow), its chunk halved to a multiple
// of the growth unit after each refusal, the two scratch buffers of mode 5,
// and one resize per full batch.
#include "fuzz/replace_check.h"

#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "operations/output_buffer.h"
#include "plugin/call_status.h"
#include "reference/reference_model.h"

namespace fuzz {
namespace {

struct Expectation {
  std::int32_t status = 0;
  bool built = false;      // REALBuildString was called
  std::string_view bytes;  // what it was given: the source, or SplicedOutput()
  std::vector<std::size_t> requests;
};

std::string Sizes(const std::vector<std::size_t>& sizes) {
  std::string text = "{";
  for (std::size_t size : sizes) text += (text.size() > 1 ? " " : "") + std::to_string(size);
  return text + "}";
}

// The model's output of the input being checked. One buffer for every
// input: a quarter MiB output built afresh each time would be mapped and
// faulted in afresh by the sanitizer's allocator, at every doubling.
std::string& SplicedOutput() {
  static std::string output;
  return output;
}

// The output buffer's path: every request in order, stopping at the one
// whose refusal ends the call.
Expectation BufferPath(const Input& input, bool firstOnly) {
  Expectation e;
  const std::size_t srcLen = input.source.size();
  const std::size_t oldLen = input.pattern.size();
  const std::size_t newLen = input.newText.size();
  std::span<const std::uint32_t> matches = ModelMatches(input);
  if (firstOnly && matches.size() > 1) matches = matches.first(1);

  std::size_t chunk = 0;
  std::size_t limit = kUnlimitedBatch;
  if (newLen <= oldLen) {
    e.requests.push_back(srcLen + 1);
    if (Refused(input, 1)) {
      e.status = kStatusOutOfMemory;
      return e;
    }
  } else {
    const std::size_t d = newLen - oldLen;
    chunk = firstOnly || d > kBatchGrowth ? d : kBatchGrowth - kBatchGrowth % d;
    for (;;) {
      e.requests.push_back(srcLen + chunk + 1);
      if (!Refused(input, e.requests.size())) break;
      const std::size_t half = chunk / 2;
      if (half < d) {
        e.status = kStatusOutOfMemory;
        return e;
      }
      chunk = half - half % d;
    }
    limit = chunk / d;
  }
  if (firstOnly) limit = 1;
  std::size_t capacity = e.requests.back();

  if (ModelMode(input) == 5) {
    e.requests.push_back(oldLen + 1);
    e.requests.push_back(oldLen + 1);
    const std::size_t n = e.requests.size();
    if (Refused(input, n - 1) || Refused(input, n)) {
      e.status = kStatusOutOfMemory;
      return e;
    }
  }
  // Every full batch is followed by a resize, the last one included; the
  // first-only call and a text that does not grow never resize.
  const std::size_t resizes = firstOnly || chunk == 0 ? 0 : matches.size() / limit;
  for (std::size_t i = 0; i < resizes; ++i) {
    capacity += chunk;
    e.requests.push_back(capacity);
    if (Refused(input, e.requests.size())) {
      e.status = kStatusOutOfMemory;
      return e;
    }
  }
  e.built = true;
  model::SplicedInto(&SplicedOutput(), input.source, input.pattern.size(), matches, input.newText);
  e.bytes = SplicedOutput();
  const long long predicted = static_cast<long long>(srcLen) +
                              static_cast<long long>(matches.size()) *
                                  (static_cast<long long>(newLen) - static_cast<long long>(oldLen));
  FUZZ_CHECK(input, static_cast<long long>(e.bytes.size()) == predicted,
             "the spliced output's length is not what the matches predict");
  return e;
}

// Whether the old text lies anywhere in the source, at any offset, in modes
// 0 and 1. An accepted match is such a place, and in mode 0, where every
// offset is tried, the first place is a match; only mode 1 without a match
// needs a search of its own, one memmem (the fuzzer records its needle, the
// old text, which the input holds already; memcmp's calls would hand it
// every near miss as a comparison to steer by).
bool ExactTextAnywhere(const Input& input) {
  if (!ModelMatches(input).empty()) return true;
  if (ModelMode(input) == 0) return false;
  return memmem(input.source.data(), input.source.size(), input.pattern.data(),
                input.pattern.size()) != nullptr;
}

Expectation Expect(const Input& input, bool firstOnly) {
  Expectation e;
  if (input.source.empty()) {
    e.status = kStatusSourceEmpty;
    return e;
  }
  if (input.pattern.empty()) {
    e.status = kStatusSearchTextEmpty;
    e.built = true;
    e.bytes = input.source;
    return e;
  }
  CheckEngineScan(input);
  if (ModelMode(input) <= 1 && !ExactTextAnywhere(input)) {
    // The exact old text is nowhere: the source is copied, no buffer.
    e.built = true;
    e.bytes = input.source;
    return e;
  }
  e = BufferPath(input, firstOnly);
  // Only a string built from the output buffer is measured.
  if (e.built && input.build == host::BuildBehaviour::LengthPlusOne) e.status = kStatusOutOfMemory;
  if (e.built && input.build == host::BuildBehaviour::ReturnNull && !e.bytes.empty())
    e.status = kStatusOutOfMemory;
  return e;
}

}  // namespace

void CheckReplace(const Input& input, bool firstOnly) {
  HostString* source = Argument(input, input.source);
  HostString* oldText = Argument(input, input.pattern);
  HostString* newText = Argument(input, input.newText);
  HostString* result = nullptr;
  const host::CallRecord call = Call(input, true, [&] {
    result = firstOnly ? host::Replace(source, oldText, newText)
                       : host::ReplaceAll(source, oldText, newText);
  });
  KeepResult(result);
  const Expectation e = Expect(input, firstOnly);
  CheckBoundary(input, call, {source, oldText, newText}, e.built ? 1 : 0, true);

  const std::int32_t status = host::StrError();
  FUZZ_CHECK(input, status == e.status,
             "status " + std::to_string(status) + ", expected " + std::to_string(e.status));
  const std::vector<std::size_t> requests = RequestSizes(call);
  FUZZ_CHECK(input, requests == e.requests,
             "requests " + Sizes(requests) + ", the sizing predicts " + Sizes(e.requests));
  if (!e.built) {
    FUZZ_CHECK(input, result == nullptr, "a result after a failed or empty call");
    return;
  }
  const std::string& handed = call.events[3].bytes;
  FUZZ_CHECK(input, handed.size() == e.bytes.size(),
             "output of " + std::to_string(handed.size()) + " bytes, the matches predict " +
                 std::to_string(e.bytes.size()));
  FUZZ_CHECK(input, handed == e.bytes, "the output is not the model's");
  switch (input.build) {
    case host::BuildBehaviour::Normal:
      FUZZ_CHECK(input, Text(result) == e.bytes, "the result is not the output");
      break;
    case host::BuildBehaviour::ReturnNull:
      FUZZ_CHECK(input, result == nullptr, "a result where the host built none");
      break;
    case host::BuildBehaviour::LengthPlusOne:
      FUZZ_CHECK(input,
                 Text(result).size() == e.bytes.size() + 1 && Text(result).back() == '\0' &&
                     Text(result).substr(0, e.bytes.size()) == e.bytes,
                 "not the string the host built");
      break;
  }
}

}  // namespace fuzz
