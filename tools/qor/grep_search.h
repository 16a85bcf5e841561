// The byte search of qor grep: where in a whole read buffer a pattern's bytes
// occur, exactly or with ASCII letters in either case. Every match the
// library accepts is such a hit, so a line without one needs no call; a hit
// may still be no match (it begins on the second byte of a double-byte
// character, or its double-byte characters differ in case), which the
// library decides for the lines that hold one. An empty pattern is never
// searched for: it matches every line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qor {

struct HitSearch {
  std::string pattern;          // the bytes sought, at least one
  bool folds = false;           // a..z and A..Z alike
  std::size_t anchor = 0;       // the pattern byte looked for first: the rarest in text
  unsigned char want = 0;       // pattern[anchor]
  unsigned char wantOther = 0;  // its other case when it folds, else want again
  // FindHitByPair: a second place, the next rarest, and for each of the two
  // the byte compared after an OR with the mask (0x20 for a letter that
  // folds, so that both cases compare alike; else 0).
  std::size_t second = 0;
  unsigned char pairWant[2] = {0, 0};
  unsigned char pairMask[2] = {0, 0};
  bool byPair = false;  // FindHit takes FindHitByPair: the anchor is not rare
};

// The search for a pattern of at least one byte; folds: ASCII letters
// match either case (the library's folding: A..Z with a..z only). The byte
// looked for first is the pattern's rarest in a sample of the text, given
// as byteCounts[256] (how often each byte value occurs), or by a guess for
// Japanese records when there is none. Only the speed depends on it.
HitSearch MakeHitSearch(std::string_view pattern, bool folds,
                        const std::uint64_t* byteCounts = nullptr);

// How often each byte value occurs in text: counts[256], added to.
void CountBytes(std::string_view text, std::uint64_t* counts);

// The offset of the leftmost hit that lies wholly inside text[0, length),
// or length when there is none. Hits are found at every offset, overlapping
// ones too: ‹aa› in ‹aaa› is at 0, and from 1 on at 1. Takes one of the
// two ways below, as MakeHitSearch chose.
std::size_t FindHit(const HitSearch& search, const char* text, std::size_t length);

// The same by memchr on the anchor byte, each place compared whole: the way
// for a pattern with a byte that is rare in the text.
std::size_t FindHitByByte(const HitSearch& search, const char* text, std::size_t length);

// The same by comparing the bytes at two places of the pattern for 16
// offsets at once (SSE2), each offset where both agree compared whole: the
// way for a pattern whose bytes are all common. FindHitByByte where SSE2 is
// not there and for a one-byte pattern.
std::size_t FindHitByPair(const HitSearch& search, const char* text, std::size_t length);

// The same, by trying every offset and comparing every byte: the twin the
// fast search is checked against.
std::size_t FindHitPlain(const HitSearch& search, const char* text, std::size_t length);

}  // namespace qor
