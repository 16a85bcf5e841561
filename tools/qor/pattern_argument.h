// Turning a separator, old or new text typed on the command line into the
// Shift_JIS bytes the library searches for. Typed text is in the locale's
// codeset: UTF-8 (or plain ASCII) and other codesets go through the C
// library's iconv to CP932, Shift_JIS itself is taken as it is. A backslash
// is an ordinary byte, as grep -F and cut -d take it, so that a Windows path
// is found as typed; only with --escapes do \xNN, \t, \n, \r and \\ give
// bytes. A character with no CP932 form, or one whose CP932 form reads back
// as another character (¥ would become the 5C of a backslash), is an error,
// never a substitute.
#pragma once

#include <string>
#include <string_view>

namespace qor {

// How the typed text is encoded, decided from the locale's codeset name.
struct ArgumentCodeset {
  bool shiftJis = false;            // already Shift_JIS: bytes as typed
  std::string iconvName = "UTF-8";  // otherwise: the codeset iconv converts from
  // The C locale: text that is well-formed UTF-8 is converted from UTF-8,
  // any other text is taken as the bytes typed (as cut takes -d $'\xad').
  bool bytesUnlessUtf8 = false;
};

// The decision for a codeset name as nl_langinfo(CODESET) gives it: the
// Shift_JIS family (SHIFT_JIS, SJIS, CP932, WINDOWS-31J, MS_KANJI, in any
// case and spelling of - and _) as it is; UTF-8 as UTF-8; ASCII (the C
// locale's "ANSI_X3.4-1968") and an empty name as UTF-8 when the text is
// UTF-8 and as bytes otherwise; any other name converted from itself.
ArgumentCodeset CodesetOfArguments(std::string_view codesetName);

// How the typed texts are read: the options --raw and --escapes, and the
// locale's codeset.
struct ArgumentRules {
  bool raw = false;      // the bytes as typed: no conversion, no check of the last byte
  bool escapes = false;  // \xNN, \t, \n, \r and \\ give bytes
  ArgumentCodeset codeset;
};

// The bytes of an argument. With raw the typed bytes are taken as they are.
// From UTF-8, ‹C:\表› gives {43 3A 5C 95 5C}; with escapes ‹a\x81\x40表›
// gives {61 81 40 95 5C} (a Shift_JIS 表 typed under a Shift_JIS locale is
// stepped over whole, and its 5C starts no escape). Gives false with a
// message naming what could not be converted; `what` names the argument in
// that message ("OLD", "the separator").
bool ArgumentBytes(std::string_view typed, const ArgumentRules& rules, std::string_view what,
                   std::string* bytes, std::string* error);

// The same for a text that is searched for (PATTERN, OLD, SEP), which must
// also not end in a lead byte that has no second byte: {83} alone would
// match the first byte of ポ {83 7C} and split the character. Unless raw,
// such a text is refused with a message naming the byte.
bool SearchedArgumentBytes(std::string_view typed, const ArgumentRules& rules,
                           std::string_view what, std::string* bytes, std::string* error);

// The warning for a searched text that holds a newline while each line is
// one source (the newline is never inside a line), pointing to --whole when
// the command has it; "" when there is nothing to warn of.
std::string NewlineWarning(std::string_view bytes, std::string_view typed, std::string_view what,
                           bool wholeExists);

}  // namespace qor
