// The reference scan's helpers; see reference_scan.h. A lead byte in the
// last position stands alone, as a character of its own.
#include "bench/reference_scan.h"

namespace bench {

std::string UppercaseSingleBytes(std::string_view text) {
  std::string upper(text);
  for (std::size_t i = 0; i < upper.size();) {
    std::size_t length = CharLength(upper, i);
    if (length == 1 && upper[i] >= 'a' && upper[i] <= 'z')
      upper[i] = static_cast<char>(upper[i] - 0x20);
    i += length;
  }
  return upper;
}

std::size_t CountAccepted(std::string_view source, std::string_view pattern, Folding folding) {
  std::size_t count = 0;
  ForEachAccepted(source, pattern, folding, [&count](std::size_t) { ++count; });
  return count;
}

}  // namespace bench
