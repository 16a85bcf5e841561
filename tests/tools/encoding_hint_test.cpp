// The UTF-8 warning: it fires on UTF-8 text and stays quiet on Shift_JIS
// text, also on short Shift_JIS text that happens to be well-formed UTF-8.
#include "tools/qor/encoding_hint.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(LooksLikeUtf8, DecidesOnEnoughEvidence) {
  const struct {
    const char* name;
    std::string start;
    bool utf8;
  } kCases[] = {
      // UTF-8.
      {"two kana", "あ|b\nい|c\n", true},
      {"a Japanese word", "メモ|b\n", true},
      {"accented Latin text, long enough", "déjà vu, café crème, à la carte, naïve\n", true},
      {"two sequences that are no katakana pair: Ä is C3 84, Ö C3 96", "Ä|Ö\n", true},
      {"ü (C3 BC) reads as ﾃｼ: Ä|ü is not enough", "Ä|ü\n", false},
      {"cut short by the sample's end after enough", "あい\xE3\x81", true},
      // Not enough to tell.
      {"ASCII", "a|b\n", false},
      {"one kana", "あ|b\n", false},
      {"half-width ﾃｽ in Shift_JIS is C3 BD, also ý", "\xC3\xBD|1\n", false},
      {"four half-width pairs: ﾃｽﾄﾃﾞｰﾀ... ", "\xC3\xBD\xC3\xBD|\xC3\xBD\xC3\xBD\n", false},
      {"é alone reads as ﾃｩ", "caf\xC3\xA9\n", false},
      // Shift_JIS that is not UTF-8.
      {"Shift_JIS 表示", "\x95\x5C\x8E\xA6\n", false},
      {"Shift_JIS ポ", "\x83\x7C|a\n", false},
      {"UTF-8 then a byte it cannot hold", "あい\xFF", false},
      {"an overlong form", "あい\xC0\xAF", false},
      {"an encoded surrogate", "あい\xED\xA0\x80", false},
  };
  for (const auto& c : kCases) EXPECT_EQ(qor::LooksLikeUtf8(c.start), c.utf8) << c.name;
}

TEST(LooksLikeUtf8, ManyHalfWidthPairsAreUtf8) {
  std::string pairs;
  for (std::size_t i = 0; i < qor::kUtf8Sequences; ++i) pairs += "\xC3\xA9";
  EXPECT_TRUE(qor::LooksLikeUtf8(pairs));
  pairs.resize(pairs.size() - 2);
  EXPECT_FALSE(qor::LooksLikeUtf8(pairs));
}

}  // namespace
