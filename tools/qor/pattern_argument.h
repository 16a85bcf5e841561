// Turning a separator, old or new text typed on the command line into the
// Shift_JIS bytes the library searches for. Typed text is UTF-8 and goes
// through the C library's iconv to CP932; \xNN gives the byte NN and \\ one
// backslash. A character with no CP932 form is an error, never a substitute.
#pragma once

#include <string>
#include <string_view>

namespace qor {

// The bytes of an argument. With raw the typed bytes are taken as they are,
// with no escapes (a Shift_JIS 表 typed raw is {95 5C}, and its 5C must not
// start an escape). Otherwise ‹a\x81\x40表› gives {61 81 40 95 5C}. Gives
// false with a message naming what could not be converted; `what` names the
// argument in that message ("OLD", "the separator").
bool ArgumentBytes(std::string_view typed, bool raw, std::string_view what, std::string* bytes,
                   std::string* error);

}  // namespace qor
