// The shared half of the fuzz targets; see fuzz_harness.h. The engine scan
// is checked against a character walk of its own here, so that a fault
// shared by the engine and the reference model still shows.
#include "fuzz/fuzz_harness.h"

#include <cstdio>
#include <cstdlib>

#include "host/allocation_watch.h"
#include "host/guarded_memory.h"
#include "operations/replace_text.h"
#include "plugin/call_status.h"
#include "reference/reference_model.h"
#include "sjis/engine.h"

namespace fuzz {
namespace {

std::vector<HostString*> gStrings;  // made for this input, freed by EndInput
bool gConnected = false;

bool Lead(unsigned char b) {
  return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}
bool Trail(unsigned char b) {
  return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC);
}

// The character step, written here once more so that the boundary check
// shares no code with the engine or the model.
std::size_t Step(const std::string& text, std::size_t at) {
  const auto b = static_cast<unsigned char>(text[at]);
  if (Lead(b) && at + 1 < text.size() && Trail(static_cast<unsigned char>(text[at + 1])))
    return at + 2;
  return at + 1;
}

std::string At(std::size_t count, std::uint32_t match) {
  return "match " + std::to_string(count) + " at " + std::to_string(match);
}

}  // namespace

void Fail(const Input& input, const std::string& what) {
  std::fprintf(stderr, "\n*** %s\n%s\n", what.c_str(), Describe(input).c_str());
  std::abort();
}

void ConnectOnce() {
  if (gConnected) return;
  // What the sanitizer makes dear and checks nothing: a realloc that always
  // moves and copies the output, however little it grows, and two
  // protection changes for every guarded string. Both keep every report: a
  // byte past a block's size and a freed string stay unaddressable.
  host::GrowHeapBlocksInPlace(true);
  host::SealWithPoison(true);
  host::UseLinkedPlugin(&REALPluginMain);
  if (!host::MissingMethods().empty()) {
    std::fprintf(stderr, "fuzz: the plug-in did not register its six methods\n");
    std::abort();
  }
  gConnected = true;
}

HostString* Argument(const Input& input, const std::string& bytes) {
  if (bytes.empty() && input.nullForEmpty) return nullptr;
  HostString* s =
      host::NewString(bytes, input.guardPages ? host::Placement::GuardPage : host::Placement::Heap);
  gStrings.push_back(s);
  return s;
}

void BeginInput(const Input& input) {
  ConnectOnce();
  host::StrCheckType(input.checkType);
  host::State().build = input.build;
}

void KeepResult(HostString* result) {
  if (result != nullptr) gStrings.push_back(result);
}

std::string_view Text(const HostString* s) {
  return s == nullptr ? std::string_view() : std::string_view(s->buffer + 1, s->length);
}

void EndInput() {
  for (HostString* s : gStrings) {
    if (host::IsHostString(s)) host::FreeString(s);
  }
  gStrings.clear();
  host::State().calls.clear();
  host::State().build = host::BuildBehaviour::Normal;
}

void ApplyFailureRule(const Input& input, bool withFailures) {
  host::FailureRule rule;
  if (withFailures && input.failure == Failure::Nth) rule.nth = input.failAt;
  if (withFailures && input.failure == Failure::FromNth) rule.fromNth = input.failAt;
  host::SetFailureRule(rule);
}

void ClearFailureRule() {
  host::SetFailureRule({});
}

bool Refused(const Input& input, std::size_t k) {
  switch (input.failure) {
    case Failure::None:
      return false;
    case Failure::Nth:
      return k == input.failAt;
    case Failure::FromNth:
      return k >= input.failAt;
  }
  return false;
}

bool ScratchBuffersRefused(const Input& input, std::vector<std::size_t>* requests) {
  if (ModelMode(input) != 5) return false;
  requests->assign(2, input.pattern.size() + 1);
  return Refused(input, 1) || Refused(input, 2);
}

std::int16_t ModelMode(const Input& input) {
  return model::Mode(input.pattern, input.checkType);
}

const std::vector<std::uint32_t>& ModelMatches(const Input& input) {
  if (!input.modelKnown) {
    input.modelMatches = model::AcceptedMatches(input.source, input.pattern, ModelMode(input));
    input.modelKnown = true;
  }
  return input.modelMatches;
}

namespace {

// Whether the match lies on a character boundary counted from the end of
// the previous one (any offset in mode 0).
bool OnBoundary(const Input& input, MatchMode mode, std::size_t previousEnd, std::uint32_t match) {
  if (mode == 0) return true;
  std::size_t walker = previousEnd;
  while (walker < match) walker = Step(input.source, walker);
  return walker == match;
}

// The model's matches lie on the boundaries of the character walk: then a
// kernel match equal to the model's does too, and only a kernel match that
// differs needs a walk of its own (for the message).
void CheckModelBoundaries(const Input& input, MatchMode mode) {
  std::size_t previousEnd = 0;
  std::size_t count = 0;
  for (std::uint32_t match : ModelMatches(input)) {
    FUZZ_CHECK(input, OnBoundary(input, mode, previousEnd, match),
               "the model's " + At(count, match) + " begins inside a double-byte character");
    previousEnd = match + input.pattern.size();
    ++count;
  }
}

// One whole scan with the kernel selected, checked as CheckEngineScan says.
void CheckScanWithKernel(const Input& input, MatchMode mode, ScanKernel kernel) {
  const auto* source = reinterpret_cast<const std::uint8_t*>(input.source.data());
  const auto* pattern = reinterpret_cast<const std::uint8_t*>(input.pattern.data());
  const auto srcLen = static_cast<std::uint32_t>(input.source.size());
  const auto m = static_cast<std::uint32_t>(input.pattern.size());
  const char* kernelName = ScanKernelName(kernel);
  auto named = [&](const std::string& what) {
    return std::string(kernelName) + " kernel: " + what;
  };

  MatchCursor cursor;
  FUZZ_CHECK(input, OpenMatchCursor(&cursor, source, srcLen, pattern, m, mode),
             named("OpenMatchCursor failed with memory to spare"));
  const std::vector<std::uint32_t>& expected = ModelMatches(input);
  std::size_t count = 0;
  std::size_t previousEnd = 0;
  std::uint32_t match = 0;
  while (NextAcceptedMatch(&cursor, &match)) {
    FUZZ_CHECK(input, match >= previousEnd && match <= srcLen && m <= srcLen - match,
               named(At(count, match) + " lies outside the source or overlaps the previous one"));
    if (count >= expected.size() || expected[count] != match) {
      FUZZ_CHECK(input, OnBoundary(input, mode, previousEnd, match),
                 named(At(count, match) + " begins inside a double-byte character"));
      Fail(input, named(At(count, match) + " is not the model's"));
    }
    previousEnd = match + m;
    ++count;
  }
  FUZZ_CHECK(input, count == expected.size(),
             named("the engine found " + std::to_string(count) + " matches, the model " +
                   std::to_string(expected.size())));
  FUZZ_CHECK(input, !NextAcceptedMatch(&cursor, &match), named("a match after the scan had ended"));
  CloseMatchCursor(&cursor);

  // The count the field counting takes, by its own road where it has one.
  FUZZ_CHECK(input, OpenMatchCursor(&cursor, source, srcLen, pattern, m, mode),
             named("OpenMatchCursor failed with memory to spare"));
  FUZZ_CHECK(input, CountRemainingMatches(&cursor) == expected.size(),
             named("CountRemainingMatches differs from the model"));
  CloseMatchCursor(&cursor);
}

}  // namespace

void CheckEngineScan(const Input& input) {
  const auto* pattern = reinterpret_cast<const std::uint8_t*>(input.pattern.data());
  const auto m = static_cast<std::uint32_t>(input.pattern.size());
  const MatchMode mode = ClassifyPattern(pattern, m, input.checkType);
  FUZZ_CHECK(input, mode == ModelMode(input),
             "ClassifyPattern gave mode " + std::to_string(mode) + ", the model " +
                 std::to_string(ModelMode(input)));
  CheckModelBoundaries(input, mode);
  // Every kernel this CPU has, the scalar twin included, on the same input;
  // the method calls themselves run with the fastest.
  const ScanKernel fastest = ActiveScanKernel();
  for (ScanKernel kernel : kScanKernels) {
    if (!SelectScanKernel(kernel)) continue;
    CheckScanWithKernel(input, mode, kernel);
  }
  SelectScanKernel(fastest);
}

void CheckBoundary(const Input& input, const host::CallRecord& call,
                   const std::vector<HostString*>& arguments, std::size_t builds,
                   bool buildBeforeRelease) {
  // The expected trace: holds in argument order, the build (before or after
  // the releases), releases in argument order.
  std::vector<host::StringEvent> expected;
  expected.reserve(2 * arguments.size() + builds);
  for (HostString* s : arguments) expected.push_back({host::StringEventKind::Lock, s, nullptr, {}});
  const std::size_t buildAt = buildBeforeRelease ? expected.size() : 2 * arguments.size();
  for (HostString* s : arguments)
    expected.push_back({host::StringEventKind::Unlock, s, nullptr, {}});
  for (std::size_t i = 0; i < builds; ++i)
    expected.insert(expected.begin() + static_cast<std::ptrdiff_t>(buildAt),
                    {host::StringEventKind::Build, nullptr, nullptr, {}});

  FUZZ_CHECK(input, call.events.size() == expected.size(),
             call.method + " made " + std::to_string(call.events.size()) +
                 " holds, releases and builds; expected " + std::to_string(expected.size()));
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const host::StringEvent& seen = call.events[i];
    FUZZ_CHECK(input, seen.kind == expected[i].kind,
               call.method + ": event " + std::to_string(i) + " is out of order");
    if (seen.kind != host::StringEventKind::Build)
      FUZZ_CHECK(input, seen.string == expected[i].string,
                 call.method + ": event " + std::to_string(i) + " names the wrong argument");
  }
  FUZZ_CHECK(input, call.errors.empty(),
             call.method + ": host misuse: " + (call.errors.empty() ? "" : call.errors.front()));
  FUZZ_CHECK(input, call.liveBlocksAfter == 0, call.method + " returned holding memory");
  FUZZ_CHECK(input, call.foreignFrees == 0, call.method + " freed a block it did not obtain");
  FUZZ_CHECK(input, host::UnbalancedStrings().empty(), call.method + " left a string held");
  const std::int16_t checkTypeAfter = input.checkType == 1 ? 0 : input.checkType;
  FUZZ_CHECK(input, CheckType == checkTypeAfter,
             call.method + " left CheckType at " + std::to_string(CheckType));
  FUZZ_CHECK(input, ReplaceFirstOnly == 0, call.method + " left ReplaceFirstOnly set");
}

}  // namespace fuzz
