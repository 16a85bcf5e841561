// Telling UTF-8 input apart; see encoding_hint.h.
#include "tools/qor/encoding_hint.h"

#include <cstdint>

namespace qor {

namespace {

// A byte that Shift_JIS reads as a half-width katakana (or its 。「」、・).
bool HalfWidthKatakana(std::uint8_t b) {
  return b >= 0xA1 && b <= 0xDF;
}

}  // namespace

bool LooksLikeUtf8(std::string_view start) {
  std::size_t evidence = 0;  // sequences that Shift_JIS text would hardly hold
  std::size_t sequences = 0;
  const auto decided = [&] { return evidence >= kUtf8Evidence || sequences >= kUtf8Sequences; };
  std::size_t i = 0;
  while (i < start.size()) {
    const auto lead = static_cast<std::uint8_t>(start[i]);
    if (lead < 0x80) {
      ++i;
      continue;
    }
    std::size_t length = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
    } else {
      return false;
    }
    for (std::size_t k = 1; k < length; ++k) {
      if (i + k == start.size()) return decided();  // cut short by the sample's end
      if ((static_cast<std::uint8_t>(start[i + k]) & 0xC0u) != 0x80u) return false;
    }
    // Overlong forms and surrogates are not UTF-8 either.
    const auto second = static_cast<std::uint8_t>(start[i + 1]);
    if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second > 0x9F) ||
        (lead == 0xF0 && second < 0x90) || (lead == 0xF4 && second > 0x8F))
      return false;
    // Two bytes that are both half-width katakana in Shift_JIS (ﾃｽ is
    // C3 BD) are as likely one as the other.
    const bool katakanaPair = length == 2 && HalfWidthKatakana(lead) && HalfWidthKatakana(second);
    if (!katakanaPair) ++evidence;
    ++sequences;
    i += length;
  }
  return decided();
}

std::string Utf8Warning(const std::string& messageName, bool standardInput) {
  return "warning: " + messageName +
         " looks like UTF-8, not Shift_JIS; its results would be wrong. Convert it first: "
         "iconv -f UTF-8 -t CP932" +
         (standardInput ? std::string() : " " + messageName);
}

}  // namespace qor
