// Fuzz target for qor_ReplaceAll: every accepted match of the model replaced,
// the output as long as the matches predict, and the requests that the
// output buffer's sizing gives, with any of them refused.
#include <cstddef>
#include <cstdint>

#include "fuzz/replace_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input input;
  if (!fuzz::CutInput(data, size, &input)) return 0;
  fuzz::BeginInput(input);
  fuzz::CheckReplace(input, false);
  fuzz::EndInput();
  return 0;
}
