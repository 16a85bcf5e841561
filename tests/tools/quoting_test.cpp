// Names and typed texts in messages: file names as coreutils quotes them
// for the shell, typed texts in the locale's quotes with escapes.
#include "tools/qor/quoting.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A name of plain ASCII characters comes back bare. Others, the empty one included, become
// single-quoted pieces joined without spaces, each control or undecodable byte in a $'...' octal
// piece of its own. UTF-8 text is quoted but not escaped, and byte 0x5C stays one backslash, since
// single quotes make it literal.
TEST(QuoteName, AsTheShellWouldReadItBack) {
  const struct {
    const char* name;
    std::string file;
    // Backslashes are doubled for C++ only: the newline case expects 'a'$'\012''b', where 012 is
    // LF in octal.
    std::string quoted;
  } kCases[] = {
      {"plain", "data.csv", "data.csv"},
      {"a path", "/tmp/a-b_c/d.csv", "/tmp/a-b_c/d.csv"},
      {"standard input", "-", "-"},
      {"empty", "", "''"},
      {"a space", "a b", "'a b'"},
      {"shell characters", "a*$b", "'a*$b'"},
      {"a single quote", "it's", "'it'\\''s'"},
      {"a newline", "a\nb", "'a'$'\\012''b'"},
      {"an escape sequence", "\x1B[2J", "$'\\033''[2J'"},
      {"DEL", "a\x7F", "'a'$'\\177'"},
      {"UTF-8 stays readable", "データ.csv", "'データ.csv'"},
      {"a Shift_JIS name's bytes are escaped", "\x95\x5C", "$'\\225''\\'"},
      {"a C1 control in UTF-8", "a\xC2\x9B", "'a'$'\\302'$'\\233'"},
  };
  for (const auto& c : kCases) EXPECT_EQ(qor::QuoteName(c.file), c.quoted) << c.name;
}

// Unlike a name, a text is quoted even when plain, and its controls and stray bytes turn into hex,
// save TAB, LF and CR, which get letters.
TEST(QuoteText, InTheLocalesQuotesWithControlsEscaped) {
  const qor::TextQuotes ascii = qor::QuotesOfCodeset("ANSI_X3.4-1968");
  const qor::TextQuotes utf8 = qor::QuotesOfCodeset("UTF-8");
  const qor::TextQuotes sjis = qor::QuotesOfCodeset("SHIFT_JIS");
  EXPECT_FALSE(ascii.curly);
  EXPECT_TRUE(utf8.curly);
  EXPECT_FALSE(sjis.curly);
  EXPECT_TRUE(sjis.shiftJisText);
  const struct {
    const char* name;
    std::string text;
    // Decides how the same bytes are read: 0x95 0x5C is one Shift_JIS character and stays whole,
    // while under UTF-8 0x95 is escaped and 0x5C is a backslash to double.
    qor::TextQuotes quotes;
    std::string quoted;
  } kCases[] = {
      {"C locale", "a|b", ascii, "'a|b'"},
      {"UTF-8 locale", "a|b", utf8, "‘a|b’"},
      {"empty", "", utf8, "‘’"},
      {"a backslash is doubled, as coreutils shows it", "C:\\temp", utf8, "‘C:\\\\temp’"},
      {"TAB, LF, CR", "\t\n\r", utf8, "‘\\t\\n\\r’"},
      {"other controls and DEL", "\x1B[2J\x7F", utf8, "‘\\x1B[2J\\x7F’"},
      {"a single quote in ASCII quotes", "it's", ascii, "'it\\'s'"},
      {"a single quote in curly quotes", "it's", utf8, "‘it's’"},
      {"UTF-8 stays readable", "表|ポ", utf8, "‘表|ポ’"},
      {"a C1 control in UTF-8", "a\xC2\x9B", utf8, "‘a\\xC2\\x9B’"},
      {"bytes that are not UTF-8", "\x95\x5C\xFF", utf8, "‘\\x95\\\\\\xFF’"},
      {"Shift_JIS under a Shift_JIS locale", "\x95\x5C\x83", sjis, "'\x95\x5C\\x83'"},
  };
  for (const auto& c : kCases) EXPECT_EQ(qor::QuoteText(c.text, c.quotes), c.quoted) << c.name;
}

}  // namespace
