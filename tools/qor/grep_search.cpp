// The byte search of qor grep; see grep_search.h. A rare byte of the pattern
// is found with memchr, which the C library runs with vector instructions,
// and each place it occurs is compared with the whole pattern around it:
// on text where the pattern is rare, nearly all the time goes to memchr.
#include "tools/qor/grep_search.h"

#include <cstring>

namespace qor {
namespace {

unsigned char Upper(unsigned char b) {
  return b >= 'a' && b <= 'z' ? static_cast<unsigned char>(b - 0x20) : b;
}

// How rare a byte is in Shift_JIS text of Japanese records, higher for
// rarer: blanks, digits, commas, lower-case letters and the commonest lead
// bytes (81..83 for kana and symbols) are everywhere; control bytes and
// bytes that no character uses are seldom seen. Only the speed depends on it.
int Rarity(unsigned char b) {
  if (b == ' ' || b == ',' || b == '\t' || (b >= '0' && b <= '9')) return 0;
  if (b >= 0x81 && b <= 0x83) return 0;
  if (b >= 'a' && b <= 'z') return 1;
  if ((b >= 0x84 && b <= 0x9F) || (b >= 0xE0 && b <= 0xEA)) return 1;
  if (b >= 0x40 && b <= 0xFC) return 2;  // capitals and second bytes
  return 3;
}

bool SameBytes(const HitSearch& search, const char* at) {
  const std::size_t m = search.pattern.size();
  if (!search.folds) return std::memcmp(at, search.pattern.data(), m) == 0;
  for (std::size_t k = 0; k < m; ++k) {
    if (Upper(static_cast<unsigned char>(at[k])) !=
        Upper(static_cast<unsigned char>(search.pattern[k]))) {
      return false;
    }
  }
  return true;
}

// memchr over [from, end): the place of b, or end.
const char* Find(const char* from, const char* end, unsigned char b) {
  const void* at = std::memchr(from, b, static_cast<std::size_t>(end - from));
  return at != nullptr ? static_cast<const char*>(at) : end;
}

}  // namespace

HitSearch MakeHitSearch(std::string_view pattern, bool folds) {
  HitSearch search;
  search.pattern = std::string(pattern);
  search.folds = folds;
  int best = -1;
  for (std::size_t k = 0; k < pattern.size(); ++k) {
    const unsigned char b = static_cast<unsigned char>(pattern[k]);
    // A letter that folds is looked for in both cases: it counts as commoner.
    const bool letter = (b | 0x20) >= 'a' && (b | 0x20) <= 'z';
    const int rarity = Rarity(b) * 2 - (folds && letter ? 1 : 0);
    if (rarity >= best) {
      best = rarity;
      search.anchor = k;
    }
  }
  search.want = static_cast<unsigned char>(pattern[search.anchor]);
  const bool letter = (search.want | 0x20) >= 'a' && (search.want | 0x20) <= 'z';
  search.wantOther = folds && letter ? static_cast<unsigned char>(search.want ^ 0x20) : search.want;
  return search;
}

std::size_t FindHit(const HitSearch& search, const char* text, std::size_t length) {
  const std::size_t m = search.pattern.size();
  if (length < m) return length;
  // The anchor byte of a hit at offset h is at h + anchor, and h runs from
  // 0 to length - m.
  const char* from = text + search.anchor;
  const char* end = text + (length - m) + search.anchor + 1;
  // With letters folding, the next place of each case is kept, so that
  // neither is looked for twice over the same bytes.
  const bool two = search.want != search.wantOther;
  const char* nextWant = Find(from, end, search.want);
  const char* nextOther = two ? Find(from, end, search.wantOther) : end;
  for (;;) {
    const char* at = nextWant < nextOther ? nextWant : nextOther;
    if (at == end) return length;
    const char* start = at - search.anchor;
    if (SameBytes(search, start)) return static_cast<std::size_t>(start - text);
    if (at == nextWant) nextWant = Find(at + 1, end, search.want);
    if (two && at == nextOther) nextOther = Find(at + 1, end, search.wantOther);
  }
}

std::size_t FindHitPlain(const HitSearch& search, const char* text, std::size_t length) {
  const std::size_t m = search.pattern.size();
  for (std::size_t h = 0; h + m <= length; ++h) {
    if (SameBytes(search, text + h)) return h;
  }
  return length;
}

}  // namespace qor
