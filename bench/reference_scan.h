// A plain model of where a pattern is accepted in Shift_JIS text, for the
// benchmarks' answer checks: walk the source one character at a time and
// compare at each boundary, counting afresh after every match. It shares no
// code with the library's skip-table search, so a fast wrong answer cannot
// agree with it through a common fault.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace bench {

// How the library matches a pattern, by the mode it classifies it into.
// Exact: byte for byte (separators without letters). Letters: single-byte
// ASCII letters in either case, double-byte characters exactly, as the
// library's letter modes and its verified mode do for the patterns used here
// (none of them is a non-letter followed by a double-byte character whose
// second byte is a letter, the one case where the library folds that byte).
enum class Folding { Exact, Letters };

inline bool IsLeadByte(unsigned char b) {
  return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}
inline bool IsTrailByte(unsigned char b) {
  return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC);
}

// The length of the character at i (i < text.size()): 2 for a lead byte
// with a trail byte after it, else 1.
inline std::size_t CharLength(std::string_view text, std::size_t i) {
  return IsLeadByte(static_cast<unsigned char>(text[i])) && i + 1 < text.size() &&
                 IsTrailByte(static_cast<unsigned char>(text[i + 1]))
             ? 2
             : 1;
}

// The text with its single-byte a..z uppercased, second bytes untouched.
std::string UppercaseSingleBytes(std::string_view text);

// Calls visit(offset) for each accepted occurrence of the pattern (not
// empty), from left to right, never overlapping.
template <typename Visit>
void ForEachAccepted(std::string_view source, std::string_view pattern, Folding folding,
                     Visit visit) {
  const std::string upperPattern = UppercaseSingleBytes(pattern);
  const std::size_t m = pattern.size();
  std::size_t p = 0;
  while (p < source.size() && source.size() - p >= m) {
    // The first byte stands on a boundary, so it folds as a single byte:
    // a cheap test that rejects almost every position.
    unsigned char first = static_cast<unsigned char>(source[p]);
    if (folding == Folding::Letters && first >= 'a' && first <= 'z') first -= 0x20;
    unsigned char wanted =
        static_cast<unsigned char>(folding == Folding::Letters ? upperPattern[0] : pattern[0]);
    bool equal =
        first == wanted &&
        (folding == Folding::Exact ? source.substr(p, m) == pattern
                                   : UppercaseSingleBytes(source.substr(p, m)) == upperPattern);
    if (equal) {
      visit(p);
      p += m;
    } else {
      p += CharLength(source, p);
    }
  }
}

// The number of accepted occurrences.
std::size_t CountAccepted(std::string_view source, std::string_view pattern, Folding folding);

}  // namespace bench
