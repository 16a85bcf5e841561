// Fuzz target for qor_CountFields: the count is one more than the model's
// accepted matches, the status follows the argument tests, and in mode 5 a
// refused scratch buffer gives 0 with -108 after both requests were made.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_harness.h"
#include "plugin/call_status.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input input;
  if (!fuzz::CutInput(data, size, &input)) return 0;
  fuzz::BeginInput(input);
  HostString* source = fuzz::Argument(input, input.source);
  HostString* separator = fuzz::Argument(input, input.pattern);

  std::int32_t count = 0;
  const host::CallRecord call =
      fuzz::Call(input, true, [&] { count = host::CountFields(source, separator); });
  fuzz::CheckBoundary(input, call, {source, separator}, 0, false);
  const std::int32_t status = host::StrError();

  std::int32_t expectedCount = 0;
  std::int32_t expectedStatus = 0;
  std::vector<std::size_t> expectedRequests;
  if (input.source.empty()) {
    expectedStatus = kStatusSourceEmpty;
  } else if (input.pattern.empty()) {
    expectedStatus = kStatusSeparatorEmpty;
    expectedCount = 1;
  } else {
    fuzz::CheckEngineScan(input);
    if (fuzz::ScratchBuffersRefused(input, &expectedRequests)) {
      expectedStatus = kStatusOutOfMemory;
    } else {
      expectedCount = static_cast<std::int32_t>(fuzz::ModelMatches(input).size()) + 1;
    }
  }
  FUZZ_CHECK(input, status == expectedStatus,
             "status " + std::to_string(status) + ", expected " + std::to_string(expectedStatus));
  FUZZ_CHECK(input, count == expectedCount,
             "count " + std::to_string(count) + ", expected " + std::to_string(expectedCount));
  FUZZ_CHECK(input, fuzz::RequestSizes(call) == expectedRequests,
             "requests other than the two scratch buffers of mode 5");
  fuzz::EndInput();
  return 0;
}
