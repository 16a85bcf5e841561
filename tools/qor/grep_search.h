// The byte search of qor grep: where in a whole read buffer a pattern's bytes
// occur, exactly or with ASCII letters in either case. Every match the
// library accepts is such a hit, so a line without one needs no call; a hit
// may still be no match (it begins on the second byte of a double-byte
// character, or its double-byte characters differ in case), which the
// library decides for the lines that hold one. An empty pattern is never
// searched for: it matches every line.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qor {

struct HitSearch {
  std::string pattern;          // the bytes sought, at least one
  bool folds = false;           // a..z and A..Z alike
  std::size_t anchor = 0;       // the pattern byte looked for first: the rarest in text
  unsigned char want = 0;       // pattern[anchor]
  unsigned char wantOther = 0;  // its other case when it folds, else want again
};

// The search for a pattern of at least one byte; folds: ASCII letters
// match either case (the library's folding: A..Z with a..z only).
HitSearch MakeHitSearch(std::string_view pattern, bool folds);

// The offset of the leftmost hit that lies wholly inside text[0, length),
// or length when there is none. Hits are found at every offset, overlapping
// ones too: ‹aa› in ‹aaa› is at 0, and from 1 on at 1.
std::size_t FindHit(const HitSearch& search, const char* text, std::size_t length);

// The same, by trying every offset and comparing every byte: the twin the
// fast search is checked against.
std::size_t FindHitPlain(const HitSearch& search, const char* text, std::size_t length);

}  // namespace qor
