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

}  // namespace qor
