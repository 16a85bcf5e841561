// Fuzz target for qor_NthField: the field is the model's, built from a range
// inside the source (a null address beyond the last field), the status
// follows the argument tests in their order, and the fields joined with the
// separators between them give back the source.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_harness.h"
#include "plugin/call_status.h"
#include "reference/reference_model.h"

namespace {

// Beyond this many fields the join is not checked: each field is a call
// that scans up to its separator.
constexpr std::int32_t kJoinedFieldsChecked = 64;

// The model's field (from 1), and whether the source has that many fields.
bool ModelField(const fuzz::Input& input, std::int32_t fieldNumber, std::string* field) {
  const std::vector<std::uint32_t>& matches = fuzz::ModelMatches(input);
  if (static_cast<std::size_t>(fieldNumber) > matches.size() + 1) return false;
  const std::size_t index = static_cast<std::size_t>(fieldNumber) - 1;
  const std::size_t start = index == 0 ? 0 : matches[index - 1] + input.pattern.size();
  const std::size_t end = index < matches.size() ? matches[index] : input.source.size();
  *field = input.source.substr(start, end - start);
  return true;
}

// Whether the source bytes between two fields are the separator: byte for
// byte in modes 0 and 1, with ASCII letters in either case in 2..5.
bool IsSeparator(const fuzz::Input& input, const std::string& gap) {
  const bool folded = fuzz::ModelMode(input) >= 2;
  for (std::size_t i = 0; i < gap.size(); ++i) {
    char a = gap[i];
    char b = input.pattern[i];
    if (folded && a >= 'a' && a <= 'z') a = static_cast<char>(a - 0x20);
    if (folded && b >= 'a' && b <= 'z') b = static_cast<char>(b - 0x20);
    if (a != b) return false;
  }
  return gap.size() == input.pattern.size();
}

// The bytes a result should hold under the host's build behaviour.
std::string Built(const fuzz::Input& input, const std::string& bytes) {
  return input.build == host::BuildBehaviour::LengthPlusOne ? bytes + '\0' : bytes;
}

// Fields 1 to count + 1 through the method, then the source put together
// from them and the separators between them as they stand in the source.
void CheckJoin(const fuzz::Input& input, HostString* source, HostString* separator) {
  host::StrCheckType(input.checkType);
  const std::int32_t count = host::CountFields(source, separator);
  if (count > kJoinedFieldsChecked) return;
  std::string joined;
  for (std::int32_t k = 1; k <= count + 1; ++k) {
    host::StrCheckType(input.checkType);
    HostString* field = host::NthField(source, separator, k);
    fuzz::KeepResult(field);
    FUZZ_CHECK(input, host::LastCall().liveBlocksAfter == 0 && host::UnbalancedStrings().empty(),
               "field " + std::to_string(k) + " left a block or a hold behind");
    const std::string_view bytes = fuzz::Text(field);
    if (k == count + 1) {
      FUZZ_CHECK(input, bytes.empty(), "a field beyond the count");
      break;
    }
    joined += bytes;
    if (k < count) {
      FUZZ_CHECK(input, joined.size() + input.pattern.size() <= input.source.size(),
                 "fields and separators longer than the source");
      const std::string gap = input.source.substr(joined.size(), input.pattern.size());
      FUZZ_CHECK(input, IsSeparator(input, gap),
                 "field " + std::to_string(k) + " is not followed by the separator");
      joined += gap;
    }
  }
  FUZZ_CHECK(input, joined == input.source, "the fields and separators do not give the source");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input input;
  if (!fuzz::CutInput(data, size, &input)) return 0;
  fuzz::BeginInput(input);
  HostString* source = fuzz::Argument(input, input.source);
  HostString* separator = fuzz::Argument(input, input.pattern);

  HostString* result = nullptr;
  const host::CallRecord call = fuzz::Call(
      input, true, [&] { result = host::NthField(source, separator, input.fieldNumber); });
  fuzz::KeepResult(result);
  fuzz::CheckBoundary(input, call, {source, separator}, 1, false);
  const std::int32_t status = host::StrError();

  std::int32_t expectedStatus = 0;
  std::string expected;
  bool beyondLast = false;
  std::vector<std::size_t> expectedRequests;
  if (input.fieldNumber < 1) {
    expectedStatus = kStatusFieldNumberOutOfRange;
  } else if (input.source.empty()) {
    expectedStatus = kStatusSourceEmpty;
  } else if (input.pattern.empty()) {
    expectedStatus = kStatusSeparatorEmpty;
  } else {
    fuzz::CheckEngineScan(input);
    if (fuzz::ScratchBuffersRefused(input, &expectedRequests)) {
      expectedStatus = kStatusOutOfMemory;
    } else {
      beyondLast = !ModelField(input, input.fieldNumber, &expected);
    }
  }
  FUZZ_CHECK(input, status == expectedStatus,
             "status " + std::to_string(status) + ", expected " + std::to_string(expectedStatus));
  FUZZ_CHECK(input, fuzz::RequestSizes(call) == expectedRequests,
             "requests other than the two scratch buffers of mode 5");

  // The build is the last event; its range lies inside the source, or is
  // the null address beyond the last field.
  const host::StringEvent& build = call.events.back();
  const std::size_t length = build.bytes.size();
  FUZZ_CHECK(input, build.bytes == expected, "the field built is not the model's");
  if (beyondLast) {
    FUZZ_CHECK(input, build.address == nullptr, "beyond the last field the address is not null");
  } else if (source != nullptr) {
    const char* text = source->buffer + 1;
    FUZZ_CHECK(input,
               build.address >= text && build.address <= text + input.source.size() &&
                   length <= static_cast<std::size_t>(text + input.source.size() - build.address),
               "the field was not built from the source's own bytes");
  }
  if (input.build == host::BuildBehaviour::ReturnNull) {
    FUZZ_CHECK(input, result == nullptr, "a result where the host built none");
  } else {
    FUZZ_CHECK(input, fuzz::Text(result) == Built(input, expected), "the result is not the field");
  }

  if (expectedStatus == 0 && input.build == host::BuildBehaviour::Normal)
    CheckJoin(input, source, separator);
  fuzz::EndInput();
  return 0;
}
