// File names in messages, quoted as coreutils quotes them, so that a name
// with spaces reads as one and a control character never reaches the
// terminal as it is (an escape sequence in a name cannot forge a line).
#pragma once

#include <string>
#include <string_view>

namespace qor {

// The name as a shell would accept it back: as it is when it holds only
// characters that need no quoting ("data.csv", "-"); in single quotes when
// it holds others ('a b.csv'); with control characters and bytes that are
// not UTF-8 written as octal escapes such as $'\012' between quoted runs
// ('a'$'\012''b'), and a single quote as \' outside the quotes.
std::string QuoteName(std::string_view name);

// How a typed text (a pattern, a separator) is shown in a message, as
// coreutils shows an argument: in the locale's quotes, ‘a|b’ under a UTF-8
// locale and 'a|b' otherwise, with a backslash doubled and control
// characters written as escapes (\t, \n, \r, else \xNN), so that the
// text cannot break the line. Printable UTF-8 passes (also under the C
// locale, whose arguments are read as UTF-8), printable Shift_JIS too
// when the locale's codeset is Shift_JIS; any other byte is \xNN.
struct TextQuotes {
  bool curly = false;         // ‘…’ instead of '…'
  bool shiftJisText = false;  // the typed text is Shift_JIS
};
std::string QuoteText(std::string_view text, const TextQuotes& quotes);
// The same with the quotes of the locale set for LC_CTYPE.
std::string QuoteText(std::string_view text);
// The quotes of a locale by its codeset name (nl_langinfo(CODESET)).
TextQuotes QuotesOfCodeset(std::string_view codesetName);

}  // namespace qor
