// Fuzz target for qor_Replace: only the model's first accepted match
// replaced, one request of a single growth unit (or srcLen + 1) and never a
// resize, and ReplaceFirstOnly back at 0 on every path.
#include <cstddef>
#include <cstdint>

#include "fuzz/replace_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input input;
  if (!fuzz::CutInput(data, size, &input)) return 0;
  fuzz::BeginInput(input);
  fuzz::CheckReplace(input, true);
  fuzz::EndInput();
  return 0;
}
