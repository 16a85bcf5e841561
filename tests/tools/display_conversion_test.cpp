// Output converted for display: when it is, and what a piece becomes,
// characters split across pieces and bytes that are no character included.
#include "tools/qor/display_conversion.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using qor::ConvertWhen;

// Auto needs both a terminal and a codeset other than SHIFT_JIS. Always converts even without a
// terminal, and Never refuses even on a UTF-8 one.
TEST(ConvertsForDisplay, OnATerminalNotInShiftJisOrWhenAsked) {
  const struct {
    ConvertWhen when;
    bool terminal;
    const char* codeset;
    bool converts;
  } kCases[] = {
      {ConvertWhen::Auto, true, "UTF-8", true},   {ConvertWhen::Auto, true, "ANSI_X3.4-1968", true},
      {ConvertWhen::Auto, true, "EUC-JP", true},  {ConvertWhen::Auto, true, "SHIFT_JIS", false},
      {ConvertWhen::Auto, false, "UTF-8", false}, {ConvertWhen::Always, false, "UTF-8", true},
      {ConvertWhen::Never, true, "UTF-8", false},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(qor::ConvertsForDisplay(c.when, c.terminal, c.codeset), c.converts)
        << static_cast<int>(c.when) << " " << c.terminal << " " << c.codeset;
  }
}

// With last false, a trailing lead byte is held in the converter for the next piece; with last
// true it is shown as an escape.
std::string Convert(qor::DisplayConverter* converter, const std::string& piece, bool last) {
  return qor::ConvertPiece(converter, piece, last);
}

// An escape covers the whole double-byte code when the second byte can trail: 85 40 becomes two
// escapes although 40 alone is "@". After 83, a line feed cannot trail, so only 83 is escaped and
// the line end survives.
TEST(ConvertPiece, ShiftJisToUtf8WithBytesShownAsEscapes) {
  const struct {
    const char* name;
    std::string piece;
    std::string shown;
  } kCases[] = {
      {"ASCII as it is", "a|b\t\n", "a|b\t\n"},
      {"double-byte characters, ASCII second bytes included", "\x95\x5C|\x83\x7C", "表|ポ"},
      {"half-width katakana", "\xB1", "ｱ"},
      {"a NEC extension", "\x87\x40", "①"},
      {"single bytes that are no character", "\x80\xA0\xFD", "\\x80\\xA0\\xFD"},
      {"an unassigned double-byte code, whole", "\x85\x40z", "\\x85\\x40z"},
      {"a lead byte before a byte that cannot trail", "\x83\n", "\\x83\n"},
      {"a lead byte at the very end", "ab\x83", "ab\\x83"},
  };
  for (const auto& c : kCases) {
    // A new converter for each case, so no held byte carries over into the next.
    qor::DisplayConverter converter;
    std::string error;
    ASSERT_TRUE(qor::OpenDisplayConverter(&converter, "UTF-8", &error)) << error;
    EXPECT_EQ(Convert(&converter, c.piece, true), c.shown) << c.name;
  }
}

// The calls share one converter and their order matters. 95 is held after "a", 5C completes it to
// 表 while 83 is held in turn, and 7C completes that to ポ. The last 83 gets no second byte, so the
// empty final piece brings it out as an escape.
TEST(ConvertPiece, ACharacterSplitAcrossPiecesIsConvertedWhole) {
  qor::DisplayConverter converter;
  std::string error;
  ASSERT_TRUE(qor::OpenDisplayConverter(&converter, "UTF-8", &error)) << error;
  EXPECT_EQ(Convert(&converter, "a\x95", false), "a");
  EXPECT_EQ(Convert(&converter, "\x5C\x83", false), "表");
  EXPECT_EQ(Convert(&converter, "\x7C", false), "ポ");
  EXPECT_EQ(Convert(&converter, "\x83", false), "");
  EXPECT_EQ(Convert(&converter, "", true), "\\x83") << "the end shows the byte still held";
}

TEST(ConvertPiece, ToACodesetThatLacksACharacter) {
  qor::DisplayConverter converter;
  std::string error;
  // A valid character the target codeset lacks is escaped by its Shift_JIS bytes, 87 40, and
  // conversion goes on with the full stop after it.
  ASSERT_TRUE(qor::OpenDisplayConverter(&converter, "EUC-JP", &error)) << error;
  // 表 is C9 BD in EUC-JP; the NEC extension ① has no EUC-JP form.
  EXPECT_EQ(Convert(&converter, "\x95\x5C\x87\x40.", true), "\xC9\xBD\\x87\\x40.");
}

}  // namespace
