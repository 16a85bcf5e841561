// One UTF-8 character at a time; see utf8.h.
#include "tools/qor/utf8.h"

namespace qor {

// The lead byte sets the length and the smallest value allowed for it; *codePoint is written only
// on success.
std::size_t Utf8Sequence(std::string_view text, std::uint32_t* codePoint) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
  if (text.empty()) return 0;
  const std::uint8_t lead = byte(0);
  std::size_t length = 0;
  std::uint32_t value = 0;
  std::uint32_t minimum = 0;
  if (lead < 0x80) {
    *codePoint = lead;
    return 1;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, value = lead & 0x1Fu, minimum = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, value = lead & 0x0Fu, minimum = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, value = lead & 0x07u, minimum = 0x10000;
  } else {
    return 0;
  }
  // Must come before the loop, which would otherwise read past the end of text.
  if (text.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0u) != 0x80u) return 0;
    // For E3 81 82, value goes 0x3, 0xC1, 0x3042.
    value = (value << 6) | (byte(i) & 0x3Fu);
  }
  // The lead byte alone can't rule these out: E0 80 80 decodes to 0, below 0x800, and F4 90 80 80
  // to 0x110000.
  if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
  *codePoint = value;
  return length;
}

bool WellFormedUtf8(std::string_view text) {
  std::uint32_t codePoint = 0;
  while (!text.empty()) {
    const std::size_t length = Utf8Sequence(text, &codePoint);
    if (length == 0) return false;
    // length is at least 1 here, so the loop ends.
    text.remove_prefix(length);
  }
  return true;
}

}  // namespace qor
