// Turning a separator, old or new text typed on the command line into the
// Shift_JIS bytes the library searches for. Typed text is in the locale's
// codeset: UTF-8 (or plain ASCII) and other codesets go through the C
// library's iconv to CP932, Shift_JIS itself is taken as it is. Escapes give
// bytes: \xNN, \t, \n, \r and \\. A character with no CP932 form, or one
// whose CP932 form reads back as another character (¥ would become the 5C of
// a backslash), is an error, never a substitute.
#pragma once

#include <string>
#include <string_view>

namespace qor {

// How the typed text is encoded, decided from the locale's codeset name.
struct ArgumentCodeset {
  bool shiftJis = false;            // already Shift_JIS: bytes as typed, escapes still apply
  std::string iconvName = "UTF-8";  // otherwise: the codeset iconv converts from
};

// The decision for a codeset name as nl_langinfo(CODESET) gives it: the
// Shift_JIS family (SHIFT_JIS, SJIS, CP932, WINDOWS-31J, MS_KANJI, in any
// case and spelling of - and _) as it is; ASCII (the C locale's
// "ANSI_X3.4-1968") and an empty name as UTF-8, since ASCII is a part of
// it; any other name converted from itself.
ArgumentCodeset CodesetOfArguments(std::string_view codesetName);

// The bytes of an argument. With raw the typed bytes are taken as they are,
// with no escapes (a Shift_JIS 表 typed raw is {95 5C}, and its 5C must not
// start an escape). Otherwise, from UTF-8, ‹a\x81\x40表› gives
// {61 81 40 95 5C}. Gives false with a message naming what could not be
// converted; `what` names the argument in that message ("OLD", "the
// separator").
bool ArgumentBytes(std::string_view typed, bool raw, std::string_view what, std::string* bytes,
                   std::string* error, const ArgumentCodeset& codeset = {});

}  // namespace qor
