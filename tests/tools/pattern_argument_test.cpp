// Typed arguments to Shift_JIS bytes: literal by default, escapes only when
// asked, conversion, raw bytes, the messages for what cannot be converted,
// and the refusal of a searched text that ends in a lone lead byte. The
// messages are those of the C locale the test runs in: quotes are '...'.
#include "tools/qor/pattern_argument.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using qor::ArgumentRules;

// The initialisers are positional: raw first, then escapes, then the codeset the argument was
// typed in. An empty codeset takes its defaults, and the cases below expect those to convert from
// UTF-8: under kLiteral a typed 表 comes out as 95 5C. Keep the order in step with the struct.
const ArgumentRules kLiteral{};
const ArgumentRules kEscapes{false, true, {}};
const ArgumentRules kRaw{true, false, {}};
// Raw and escapes are independent. Raw stops the conversion and the lead byte check, but escapes
// are still read, so a typed \x83 followed by the bytes 95 5C gives 83 95 5C.
const ArgumentRules kRawEscapes{true, true, {}};

struct BytesCase {
  const char* name;
  std::string typed;
  ArgumentRules rules;
  // A std::string, so that an expected result can hold a zero byte: the \x00 case builds its three
  // bytes with an explicit length, where a plain literal would end after the a.
  std::string bytes;
};

TEST(ArgumentBytes, LiteralUnlessEscapesAreAskedFor) {
  // Two readers handle each backslash: the C++ compiler first, then ArgumentBytes. "\\x7C" reaches
  // the function as four characters and becomes one byte only under kEscapes, while "\x95\x5C" is
  // already two bytes. Characters such as 表 stand in the table as their UTF-8 bytes (E8 A1 A8), so
  // this source must stay UTF-8.
  const BytesCase kCases[] = {
      // Literal: a backslash is a backslash.
      {"a Windows path as typed", "C:\\Users\\rsmith\\temp", kLiteral, "C:\\Users\\rsmith\\temp"},
      {"\\xNN is four characters", "\\x7C", kLiteral, "\\x7C"},
      {"\\\\ is two backslashes", "\\\\", kLiteral, "\\\\"},
      {"a path with a kanji", "C:\\表", kLiteral, "C:\\\x95\x5C"},
      // Escapes.
      {"\\xNN", "\\x7C", kEscapes, "|"},
      {"lower-case hex digits", "\\x5c\\xfc", kEscapes, "\x5C\xFC"},
      {"\\x00 gives a zero byte", "a\\x00b", kEscapes, std::string("a\0b", 3)},
      {"\\\\ is one backslash", "\\\\", kEscapes, "\\"},
      {"\\\\ then x41 is text", "\\\\x41", kEscapes, "\\x41"},
      {"a lone backslash", "\\", kEscapes, "\\"},
      {"a backslash at the end", "a\\", kEscapes, "a\\"},
      {"\\x with one digit", "\\x4", kEscapes, "\\x4"},
      {"\\x with one digit then a letter", "\\x4g", kEscapes, "\\x4g"},
      {"\\x with a sign is text", "\\x+4", kEscapes, "\\x+4"},
      {"\\x with no hex digits", "\\xZZ", kEscapes, "\\xZZ"},
      {"\\t \\n \\r", "\\t\\n\\r", kEscapes, "\t\n\r"},
      {"another escape letter is text", "\\a\\e", kEscapes, "\\a\\e"},
      {"\\\\ then t is text", "\\\\t", kEscapes, "\\t"},
      {"escapes give bytes, not characters", "\\x95\\x5C", kEscapes, "\x95\x5C"},
      {"text around an escape", "表\\x40ソ", kEscapes, "\x95\x5C\x40\x83\x5C"},
      // Conversion to CP932.
      {"ASCII stays", "a|b", kLiteral, "a|b"},
      {"表 has 5C as its second byte", "表", kLiteral, "\x95\x5C"},
      {"ポ has 7C as its second byte", "ポ", kLiteral, "\x83\x7C"},
      {"the full-width hyphen-minus is 81 7C", "－", kLiteral, "\x81\x7C"},
      {"a half-width katakana is one byte", "ｱ", kLiteral, "\xB1"},
      {"a NEC extension of CP932", "①", kLiteral, "\x87\x40"},
      {"empty", "", kLiteral, ""},
      // Raw bytes.
      {"raw: bytes as they are", "\x95\x5C", kRaw, "\x95\x5C"},
      {"raw: no escapes", "\\x41\\\\", kRaw, "\\x41\\\\"},
      {"raw: bytes that are not UTF-8", "\xFF\x81", kRaw, "\xFF\x81"},
      {"raw with escapes: bytes, escapes read", "\\x83\x95\x5C", kRawEscapes, "\x83\x95\x5C"},
  };
  for (const BytesCase& c : kCases) {
    std::string bytes;
    std::string error;
    // "OLD" is only the name that error messages give the argument. EXPECT rather than ASSERT lets
    // the remaining cases run after one fails.
    EXPECT_TRUE(qor::ArgumentBytes(c.typed, c.rules, "OLD", &bytes, &error))
        << c.name << ": " << error;
    EXPECT_EQ(bytes, c.bytes) << c.name;
  }
}

struct RefusalCase {
  const char* name;
  std::string typed;
  // A fragment looked for anywhere in the error, so a case pins only the part it is about: the
  // surrogate case leaves out the byte and the offset.
  std::string message;
};

TEST(ArgumentBytes, RefusesWhatHasNoShiftJisForm) {
  // Offsets count bytes from 0, so FF after "ab" is at offset 2, and a sequence cut short is
  // reported at its first byte: E8 A1 names E8 at offset 0. Messages show the typed text with each
  // backslash doubled and control characters as \xNN, hence the four backslashes in some expected
  // literals.
  const RefusalCase kCases[] = {
      {"an emoji", "a😀",
       "OLD 'a😀' cannot be converted to Shift_JIS: '😀' (U+1F600) has no Shift_JIS form; give "
       "its bytes as \\xNN with --escapes, or use --raw"},
      {"a Latin letter with accent, after a backslash", "\\é",
       "OLD '\\\\é' cannot be converted to Shift_JIS: 'é' (U+00E9)"},
      {"a byte that is not UTF-8", "ab\xFF",
       "OLD 'ab\\xFF' is not UTF-8 text (byte 0xFF at offset 2)"},
      {"a UTF-8 sequence cut short", "\xE8\xA1", "is not UTF-8 text (byte 0xE8 at offset 0)"},
      {"an encoded surrogate", "\xED\xA0\x80", "is not UTF-8 text"},
      {"a control character is shown escaped", "\x1B[2J\xFF", "OLD '\\x1B[2J\\xFF' is not UTF-8"},
      // Characters whose CP932 bytes read back as another character.
      {"the yen sign", "a¥", "'¥' (U+00A5) would become '\\\\', another character"},
      {"the overline", "‾", "'‾' (U+203E) would become '~'"},
      {"the em dash", "—", "'—' (U+2014) would become '―'"},
      {"the double vertical line", "‖", "'‖' (U+2016) would become '∥'"},
      {"the minus sign, whose 81 7C reads back as －", "−", "'−' (U+2212) would become '－'"},
      {"the wave dash", "〜", "'〜' (U+301C) would become '～'"},
      {"the cent sign", "¢", "'¢' (U+00A2) would become '￠'"},
      {"the pound sign", "£", "'£' (U+00A3) would become '￡'"},
      {"the not sign", "¬", "'¬' (U+00AC) would become '￢'"},
  };
  // The last false matters: with bytesUnlessUtf8 set, as for the C locale, text that is not UTF-8
  // is taken as typed, and the cases with FF or a cut sequence would be accepted instead of
  // refused.
  const ArgumentRules utf8{false, false, {false, "UTF-8", false}};
  for (const RefusalCase& c : kCases) {
    std::string bytes;
    std::string error;
    EXPECT_FALSE(qor::ArgumentBytes(c.typed, utf8, "OLD", &bytes, &error)) << c.name;
    EXPECT_NE(error.find(c.message), std::string::npos) << c.name << ": " << error;
  }
}

// The characters --help names in place of the refused ones: each has a
// CP932 form that reads back as itself, the bytes the help gives.
TEST(ArgumentBytes, TheCharactersToTypeInsteadAreTaken) {
  // The refused yen sign and overline have two substitutes each here, a full-width character and
  // the ASCII one they would have turned into: ￥ gives 81 8F and the backslash gives 5C.
  const struct {
    const char* instead;
    std::string bytes;
  } kCases[] = {
      {"￥", "\x81\x8F"}, {"￣", "\x81\x50"}, {"―", "\x81\x5C"},  {"∥", "\x81\x61"},
      {"－", "\x81\x7C"}, {"～", "\x81\x60"}, {"￠", "\x81\x91"}, {"￡", "\x81\x92"},
      {"￢", "\x81\xCA"}, {"\\", "\x5C"},     {"~", "\x7E"},
  };
  // The same rules as in the refusals above, so both tests show one rule from two sides: − is
  // refused because its 81 7C reads back as －, while － itself gives 81 7C and is taken.
  const ArgumentRules utf8{false, false, {false, "UTF-8", false}};
  for (const auto& c : kCases) {
    std::string bytes;
    std::string error;
    EXPECT_TRUE(qor::ArgumentBytes(c.instead, utf8, "OLD", &bytes, &error)) << c.instead << error;
    EXPECT_EQ(bytes, c.bytes) << c.instead;
  }
}

struct CodesetCase {
  const char* name;
  const char* codeset;  // as nl_langinfo(CODESET) gives it
  bool shiftJis;
  // Not compared when shiftJis is true; the empty string in those rows is only a filler.
  const char* iconvName;
  // True where the locale says nothing certain about non-ASCII bytes: the C locale and an empty
  // name. Valid UTF-8 is then converted, and anything else is kept as typed.
  bool bytesUnlessUtf8;
};

TEST(CodesetOfArguments, ShiftJisAsItIsUtf8AndAsciiAsUtf8OthersFromThemselves) {
  // Spelling varies between systems, so names are matched loosely: "windows-31j" counts as
  // Shift_JIS, and "utf8" comes back as "UTF-8". EUC-JP is neither, and its name is handed on
  // unchanged for the conversion.
  const CodesetCase kCases[] = {
      {"glibc's ja_JP.SJIS", "SHIFT_JIS", true, "", false},
      {"SJIS", "SJIS", true, "", false},
      {"CP932", "CP932", true, "", false},
      {"Windows-31J in any spelling", "windows-31j", true, "", false},
      {"MS_KANJI", "MS_KANJI", true, "", false},
      {"UTF-8", "UTF-8", false, "UTF-8", false},
      {"utf8", "utf8", false, "UTF-8", false},
      {"the C locale", "ANSI_X3.4-1968", false, "UTF-8", true},
      {"no name", "", false, "UTF-8", true},
      {"EUC-JP is converted from itself", "EUC-JP", false, "EUC-JP", false},
  };
  for (const CodesetCase& c : kCases) {
    const qor::ArgumentCodeset codeset = qor::CodesetOfArguments(c.codeset);
    EXPECT_EQ(codeset.shiftJis, c.shiftJis) << c.name;
    EXPECT_EQ(codeset.bytesUnlessUtf8, c.bytesUnlessUtf8) << c.name;
    if (!c.shiftJis) {
      EXPECT_EQ(codeset.iconvName, c.iconvName) << c.name;
    }
  }
}

TEST(ArgumentBytes, TypedInTheLocalesCodeset) {
  const qor::ArgumentCodeset sjis{true, "", false};
  const qor::ArgumentCodeset eucJp{false, "EUC-JP", false};
  // Taken from CodesetOfArguments rather than spelt out, so the C locale cases test the mapping
  // and the conversion together.
  const qor::ArgumentCodeset cLocale = qor::CodesetOfArguments("ANSI_X3.4-1968");
  // Escapes have to be read character by character, since 5C is both the backslash and a possible
  // second byte. In 95 5C 5C 78 34 31 the first 5C belongs to 表 and \x41 follows, giving 95 5C 41;
  // a plain byte scan would pair the two backslashes and leave x41 as text. After 83 0A, where 0A
  // cannot be a second byte, reading goes on normally and \t becomes a tab.
  const struct {
    const char* name;
    std::string typed;
    bool escapes;
    const qor::ArgumentCodeset* codeset;
    // Some literals are split before "A" because a C++ hex escape takes every hex digit that
    // follows: "\x5CA" would be one escape, not 5C and then A.
    std::string bytes;
  } kCases[] = {
      {"Shift_JIS as it is: 表 {95 5C}", "\x95\x5C", false, &sjis, "\x95\x5C"},
      {"Shift_JIS with escapes around", "\\t\x95\x5C\\x41", true, &sjis,
       "\t\x95\x5C"
       "A"},
      {"Shift_JIS 表 then n: its 5C starts no escape", "\x95\x5Cn", true, &sjis, "\x95\x5Cn"},
      {"Shift_JIS: a lead byte before a non-trail byte stands alone", "\x83\n\\t", true, &sjis,
       "\x83\n\t"},
      {"EUC-JP 表 {C9 BD} to {95 5C}", "\xC9\xBD", false, &eucJp, "\x95\x5C"},
      {"C locale: UTF-8 is converted", "表", false, &cLocale, "\x95\x5C"},
      {"C locale: a byte that is not UTF-8 is taken as typed, as cut -d takes it", "\xAD", false,
       &cLocale, "\xAD"},
      {"C locale: Shift_JIS bytes as typed", "\x83\x7C", false, &cLocale, "\x83\x7C"},
      {"C locale: bytes as typed, escapes still read", "\x95\x5C\\x41", true, &cLocale,
       "\x95\x5C"
       "A"},
  };
  for (const auto& c : kCases) {
    std::string bytes;
    std::string error;
    const ArgumentRules rules{false, c.escapes, *c.codeset};
    EXPECT_TRUE(qor::ArgumentBytes(c.typed, rules, "OLD", &bytes, &error))
        << c.name << ": " << error;
    EXPECT_EQ(bytes, c.bytes) << c.name;
  }
}

TEST(SearchedArgumentBytes, RefusesALoneLeadByteAtTheEndUnlessRaw) {
  const ArgumentRules sjisLocale{false, false, {true, "", false}};
  const ArgumentRules sjisRaw{true, false, {true, "", false}};
  // The check looks at the resulting bytes, not the typed text, and must pair them from the start.
  // 83 83 is one whole character, while in 83 83 83 the first two pair up and the third is left
  // alone; the last byte by itself cannot tell these apart. A lead byte before 0A is accepted
  // because it is not at the end.
  const struct {
    const char* name;
    std::string typed;
    ArgumentRules rules;
    bool refused;
  } kCases[] = {
      {"\\x83 alone", "\\x83", kEscapes, true},
      {"a lead byte after text", "a\\xFC", kEscapes, true},
      {"after a whole character", "\\x81\\x40\\x83", kEscapes, true},
      {"ポ {83 7C} is whole", "ポ", kLiteral, false},
      {"{83 83} is one character", "\\x83\\x83", kEscapes, false},
      {"{83 83 83} ends in a lone one", "\\x83\\x83\\x83", kEscapes, true},
      {"a lead byte before a byte that cannot trail is no concern", "\\x83\\n", kEscapes, false},
      {"80, A0 and FD are single bytes", "\\x80\\xA0\\xFD", kEscapes, false},
      {"a half-width katakana is no lead byte", "ｱ", kLiteral, false},
      {"with --raw the bytes are the user's", "\\x83", kRawEscapes, false},
      {"typed under a Shift_JIS locale: checked the same way", "\x95\x5C\x83", sjisLocale, true},
      {"... and taken with --raw", "\x95\x5C\x83", sjisRaw, false},
  };
  for (const auto& c : kCases) {
    std::string bytes;
    std::string error;
    // The function returns true when the bytes are accepted, the opposite of `refused`.
    EXPECT_EQ(qor::SearchedArgumentBytes(c.typed, c.rules, "PATTERN", &bytes, &error), !c.refused)
        << c.name << ": " << error;
  }
  std::string bytes;
  std::string error;
  EXPECT_FALSE(qor::SearchedArgumentBytes("\\x83", kEscapes, "PATTERN", &bytes, &error));
  // The whole message is pinned once, under a name other than OLD. The typed \x83 is shown with
  // its backslash doubled, which takes four backslashes in this literal.
  EXPECT_EQ(error,
            "PATTERN '\\\\x83' ends in 0x83, a lead byte without its second byte: it would match "
            "the first byte of a double-byte character and split it; give the whole character, "
            "or use --raw");
}

TEST(NewlineWarning, ForASearchedTextWithANewline) {
  // The first argument, the final bytes, decides whether there is a warning; the second, the text
  // as typed, is only shown. Here the user typed a backslash and n, shown as \\n, while the next
  // call passes a real newline, shown as \n. The last argument adds the hint about -w.
  EXPECT_EQ(qor::NewlineWarning("a\nb", "a\\nb", "the separator", true),
            "warning: the separator 'a\\\\nb' holds a newline, which never occurs inside a line, "
            "so it cannot match; use -w (--whole) to take each input as one text");
  EXPECT_EQ(qor::NewlineWarning("\n", "\n", "PATTERN", false),
            "warning: PATTERN '\\n' holds a newline, which never occurs inside a line, so it "
            "cannot match");
  // An empty result means no warning. A lone CR is ordinary text to the line reader, so it can
  // occur inside a line and match.
  EXPECT_EQ(qor::NewlineWarning("a\rb", "a\rb", "OLD", true), "");
}

}  // namespace
