// Word characters for qor grep -w; see grep_word.h.
#include "tools/qor/grep_word.h"

#include <cstdint>

#include "sjis/byte_rules.h"

namespace qor {
namespace {

bool SingleByteWord(std::uint8_t b) {
  if ((b >= '0' && b <= '9') || b == '_' || AsciiLetter(b)) return true;
  // A lead byte left without its trail also ends here: 81 is below A6, E0 above DF.
  return b >= 0xA6 && b <= 0xDF;
}

bool DoubleByteWord(std::uint8_t lead, std::uint8_t trail) {
  if (lead == 0x81) {
    // Trail 56, the ditto mark 〃, falls between the two ranges and so separates words.
    return (trail >= 0x52 && trail <= 0x55) || (trail >= 0x57 && trail <= 0x5B) || trail == 0xF0;
  }
  if (lead == 0x84) return !(trail >= 0x9F && trail <= 0xBE);
  return lead != 0x87;
}

}  // namespace

std::size_t NextChar(const char* text, std::size_t length, std::size_t at) {
  const auto lead = static_cast<std::uint8_t>(text[at]);
  // The bound is tested before the second byte is read, so a lead byte ending the text steps by
  // one.
  if (LeadByte(lead) && at + 1 < length && TrailByte(static_cast<std::uint8_t>(text[at + 1]))) {
    return at + 2;
  }
  return at + 1;
}

bool WordCharAt(const char* text, std::size_t length, std::size_t at) {
  const auto lead = static_cast<std::uint8_t>(text[at]);
  // Asking NextChar keeps both functions agreed on where a character ends.
  if (NextChar(text, length, at) == at + 2) {
    return DoubleByteWord(lead, static_cast<std::uint8_t>(text[at + 1]));
  }
  return SingleByteWord(lead);
}

}  // namespace qor
