// Reading UTF-8 as the tool meets it in arguments and file names: one
// well-formed character at a time, overlong forms and surrogates refused.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace qor {

// The length of the well-formed UTF-8 sequence at the start of text and its
// code point, or 0 when the bytes are not UTF-8 (also when text is empty or
// ends inside the sequence): {E3 81 82} gives 3 and U+3042.
std::size_t Utf8Sequence(std::string_view text, std::uint32_t* codePoint);

// Whether the whole text is well-formed UTF-8 (ASCII and empty text are).
bool WellFormedUtf8(std::string_view text);

}  // namespace qor
