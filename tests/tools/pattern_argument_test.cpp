// Typed arguments to Shift_JIS bytes: escapes at their edges, conversion,
// raw bytes, and the messages for what cannot be converted.
#include "tools/qor/pattern_argument.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct BytesCase {
  const char* name;
  std::string typed;
  bool raw;
  std::string bytes;
};

TEST(ArgumentBytes, EscapesConversionAndRaw) {
  const BytesCase kCases[] = {
      // Escapes.
      {"\\xNN", "\\x7C", false, "|"},
      {"lower-case hex digits", "\\x5c\\xfc", false, "\x5C\xFC"},
      {"\\x00 gives a zero byte", "a\\x00b", false, std::string("a\0b", 3)},
      {"\\\\ is one backslash", "\\\\", false, "\\"},
      {"\\\\ then x41 is text", "\\\\x41", false, "\\x41"},
      {"a lone backslash", "\\", false, "\\"},
      {"a backslash at the end", "a\\", false, "a\\"},
      {"\\x with one digit", "\\x4", false, "\\x4"},
      {"\\x with no hex digits", "\\xZZ", false, "\\xZZ"},
      {"\\t \\n \\r", "\\t\\n\\r", false, "\t\n\r"},
      {"another escape letter is text", "\\a\\e", false, "\\a\\e"},
      {"\\\\ then t is text", "\\\\t", false, "\\t"},
      {"escapes give bytes, not characters", "\\x95\\x5C", false, "\x95\x5C"},
      // Conversion to CP932.
      {"ASCII stays", "a|b", false, "a|b"},
      {"表 has 5C as its second byte", "表", false, "\x95\x5C"},
      {"ポ has 7C as its second byte", "ポ", false, "\x83\x7C"},
      {"the full-width hyphen-minus is 81 7C", "－", false, "\x81\x7C"},
      {"a half-width katakana is one byte", "ｱ", false, "\xB1"},
      {"a NEC extension of CP932", "①", false, "\x87\x40"},
      {"text around an escape", "表\\x40ソ", false, "\x95\x5C\x40\x83\x5C"},
      {"empty", "", false, ""},
      // Raw bytes.
      {"raw: bytes as they are", "\x95\x5C", true, "\x95\x5C"},
      {"raw: no escapes", "\\x41\\\\", true, "\\x41\\\\"},
      {"raw: bytes that are not UTF-8", "\xFF\x81", true, "\xFF\x81"},
  };
  for (const BytesCase& c : kCases) {
    std::string bytes;
    std::string error;
    EXPECT_TRUE(qor::ArgumentBytes(c.typed, c.raw, "OLD", &bytes, &error))
        << c.name << ": " << error;
    EXPECT_EQ(bytes, c.bytes) << c.name;
  }
}

struct RefusalCase {
  const char* name;
  std::string typed;
  std::string message;
};

TEST(ArgumentBytes, RefusesWhatHasNoShiftJisForm) {
  const RefusalCase kCases[] = {
      {"an emoji", "a😀",
       "OLD 'a😀' cannot be converted to Shift_JIS: '😀' (U+1F600) has no Shift_JIS form; give "
       "its bytes as \\xNN escapes, or use --raw"},
      {"a Latin letter with accent, after an escape", "\\x41é",
       "cannot be converted to Shift_JIS: 'é' (U+00E9)"},
      {"a byte that is not UTF-8", "ab\xFF", "is not UTF-8 text (byte 0xFF at offset 2)"},
      {"a UTF-8 sequence cut short", "\xE8\xA1", "is not UTF-8 text (byte 0xE8 at offset 0)"},
      {"an encoded surrogate", "\xED\xA0\x80", "is not UTF-8 text"},
      // Characters whose CP932 bytes read back as another character.
      {"the yen sign", "a¥", "'¥' (U+00A5) would become '\\', another character"},
      {"the overline", "‾", "'‾' (U+203E) would become '~'"},
      {"the em dash", "—", "'—' (U+2014) would become '―'"},
      {"the minus sign, whose 81 7C reads back as －", "−", "'−' (U+2212) would become '－'"},
  };
  for (const RefusalCase& c : kCases) {
    std::string bytes;
    std::string error;
    EXPECT_FALSE(qor::ArgumentBytes(c.typed, false, "OLD", &bytes, &error)) << c.name;
    EXPECT_NE(error.find(c.message), std::string::npos) << c.name << ": " << error;
  }
}

struct CodesetCase {
  const char* name;
  const char* codeset;  // as nl_langinfo(CODESET) gives it
  bool shiftJis;
  const char* iconvName;
};

TEST(CodesetOfArguments, ShiftJisAsItIsUtf8AndAsciiAsUtf8OthersFromThemselves) {
  const CodesetCase kCases[] = {
      {"glibc's ja_JP.SJIS", "SHIFT_JIS", true, ""},
      {"SJIS", "SJIS", true, ""},
      {"CP932", "CP932", true, ""},
      {"Windows-31J in any spelling", "windows-31j", true, ""},
      {"MS_KANJI", "MS_KANJI", true, ""},
      {"UTF-8", "UTF-8", false, "UTF-8"},
      {"utf8", "utf8", false, "UTF-8"},
      {"the C locale", "ANSI_X3.4-1968", false, "UTF-8"},
      {"no name", "", false, "UTF-8"},
      {"EUC-JP is converted from itself", "EUC-JP", false, "EUC-JP"},
  };
  for (const CodesetCase& c : kCases) {
    const qor::ArgumentCodeset codeset = qor::CodesetOfArguments(c.codeset);
    EXPECT_EQ(codeset.shiftJis, c.shiftJis) << c.name;
    if (!c.shiftJis) {
      EXPECT_EQ(codeset.iconvName, c.iconvName) << c.name;
    }
  }
}

TEST(ArgumentBytes, TypedInTheLocalesCodeset) {
  const qor::ArgumentCodeset sjis{true, ""};
  const qor::ArgumentCodeset eucJp{false, "EUC-JP"};
  const struct {
    const char* name;
    std::string typed;
    qor::ArgumentCodeset codeset;
    std::string bytes;
  } kCases[] = {
      {"Shift_JIS as it is: 表 {95 5C}, its 5C is no escape", "\x95\x5C", sjis, "\x95\x5C"},
      {"Shift_JIS with escapes around", "\\t\x95\x5C\\x41", sjis,
       "\t\x95\x5C"
       "A"},
      {"Shift_JIS 表 then n: no \\n", "\x95\x5Cn", sjis, "\x95\x5Cn"},
      {"EUC-JP 表 {C9 BD} to {95 5C}", "\xC9\xBD", eucJp, "\x95\x5C"},
  };
  for (const auto& c : kCases) {
    std::string bytes;
    std::string error;
    EXPECT_TRUE(qor::ArgumentBytes(c.typed, false, "OLD", &bytes, &error, c.codeset))
        << c.name << ": " << error;
    EXPECT_EQ(bytes, c.bytes) << c.name;
  }
}

}  // namespace
