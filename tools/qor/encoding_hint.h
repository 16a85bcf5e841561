// The warning for an input that is most likely UTF-8, not Shift_JIS: qor
// would give it answers that look right and are not (a count of 1 for
// ‹あ|b›, whose 7C is taken as the second byte of a character).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qor {

// Whether the first bytes of an input are well-formed UTF-8 with enough
// multi-byte sequences to tell: Shift_JIS text almost never is, since its
// lead bytes 81..9F are UTF-8 continuation bytes and its trail bytes rarely
// follow UTF-8's patterns. But two half-width katakana can form one UTF-8
// sequence (ﾃｽ is C3 BD, also ý), so a short text is not enough: it takes
// kUtf8Evidence sequences that are not such a pair (あい, メモ), or
// kUtf8Sequences of any kind. A sequence cut short by the end of `start`
// is not held against it.
inline constexpr std::size_t kUtf8Evidence = 2;
inline constexpr std::size_t kUtf8Sequences = 8;
bool LooksLikeUtf8(std::string_view start);

// The warning line (without "qor COMMAND: "), naming the input as the
// other messages do and giving the command that converts it (which takes
// standard input when the input is standard input).
std::string Utf8Warning(const std::string& messageName, bool standardInput);

}  // namespace qor
