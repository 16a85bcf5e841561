// A plain model of the matching rules, written for the tests and sharing no
// code with the library: character lengths and uppercasing, the mode of a
// pattern, the accepted matches of a pattern in a source found by walking the
// source one character at a time. Random text to feed it is in
// random_text.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace model {

// The length of the character at i (i < text.size()): 2 for a lead byte
// (81..9F, E0..FC) with a trail byte (40..7E, 80..FC) after it inside the
// text, else 1, so a lead byte in the last position is a character of its own.
std::size_t CharLength(std::string_view text, std::size_t i);

// Single-byte a..z uppercased, characters counted from the start of text and
// double-byte characters kept whole: {61 82 61} gives {41 82 61}.
std::string UppercaseText(std::string_view text);

// The search mode of a pattern (m >= 1). With checkType non-zero the first
// byte decides: 1 when it can be a trail byte (40..7E, 80..FC), else 0. With
// checkType 0: no letter and no lead byte, the same first-byte rule at any
// length ({40 40} is 1); a single-byte letter together with a double-byte
// character whose second byte is a letter of either case, 5 ({82 61 61},
// 1a{82 61}, a{82 41}); else 1 with lead bytes only, 2 with a letter not in
// first place, 3 for letters only, 4 for a leading letter and other bytes.
std::int16_t Mode(std::string_view pattern, std::int16_t checkType);

// The accepted matches' offsets, left to right, never overlapping: the
// source is walked one character at a time from its start, and afresh from
// the end of each match; the pattern is compared at each character boundary
// (at every offset in mode 0), exactly in modes 0 and 1, with ASCII letters
// folded in 2..5, and in mode 5 the UppercaseSjis forms of candidate and
// pattern must be equal too.
std::vector<std::uint32_t> AcceptedMatches(std::string_view source, std::string_view pattern,
                                           std::int16_t mode);

// The source with the oldLen bytes at each match (offsets left to right, not
// overlapping) replaced by newText: what a replacement of those matches gives.
std::string Spliced(std::string_view source, std::size_t oldLen,
                    const std::vector<std::uint32_t>& matches, std::string_view newText);

// The same written into *out, which is cleared first: a caller that checks
// many outputs keeps one buffer, and its memory, for all of them.
void SplicedInto(std::string* out, std::string_view source, std::size_t oldLen,
                 std::span<const std::uint32_t> matches, std::string_view newText);

}  // namespace model
