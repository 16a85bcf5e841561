// The byte search of qor grep; see grep_search.h. A rare byte of the pattern
// is found with memchr, which the C library runs with vector instructions,
// and each place it occurs is compared with the whole pattern around it:
// on text where the pattern is rare, nearly all the time goes to memchr.
#include "tools/qor/grep_search.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

bool IsLetter(unsigned char b) {
  return (b | 0x20) >= 'a' && (b | 0x20) <= 'z';
}

}  // namespace

void CountBytes(std::string_view text, std::uint64_t* counts) {
  for (const char c : text) ++counts[static_cast<unsigned char>(c)];
}

HitSearch MakeHitSearch(std::string_view pattern, bool folds, const std::uint64_t* byteCounts) {
  HitSearch search;
  search.pattern = std::string(pattern);
  search.folds = folds;
  // Lower is rarer. A letter that folds is looked for in both cases.
  const auto commonness = [&](unsigned char b) -> std::uint64_t {
    const bool twoCases = folds && IsLetter(b);
    if (byteCounts != nullptr) {
      return byteCounts[b] + (twoCases ? byteCounts[b ^ 0x20] : 0);
    }
    return static_cast<std::uint64_t>(2 * (3 - Rarity(b)) + (twoCases ? 1 : 0));
  };
  std::uint64_t best = UINT64_MAX;
  for (std::size_t k = 0; k < pattern.size(); ++k) {
    const std::uint64_t c = commonness(static_cast<unsigned char>(pattern[k]));
    if (c <= best) {
      best = c;
      search.anchor = k;
    }
  }
  // The second place: the rarest of the others.
  std::uint64_t next = UINT64_MAX;
  for (std::size_t k = 0; k < pattern.size(); ++k) {
    const std::uint64_t c = commonness(static_cast<unsigned char>(pattern[k]));
    if (k != search.anchor && c <= next) {
      next = c;
      search.second = k;
    }
  }
  for (int i = 0; i < 2; ++i) {
    const auto b = static_cast<unsigned char>(pattern[i == 0 ? search.anchor : search.second]);
    search.pairMask[i] = folds && IsLetter(b) ? 0x20 : 0;
    search.pairWant[i] = static_cast<unsigned char>(b | search.pairMask[i]);
  }
  // memchr runs far faster than the pair compare between two places of its
  // byte, but each place costs a call: past about one in 256 bytes, the
  // pair compare wins. Without counts the guess is that it does.
  std::uint64_t sampled = 0;
  if (byteCounts != nullptr) {
    for (int b = 0; b < 256; ++b) sampled += byteCounts[b];
  }
  search.byPair = pattern.size() >= 2 && (byteCounts == nullptr || best * 256 > sampled);
  search.want = static_cast<unsigned char>(pattern[search.anchor]);
  search.wantOther =
      folds && IsLetter(search.want) ? static_cast<unsigned char>(search.want ^ 0x20) : search.want;
  return search;
}

std::size_t FindHit(const HitSearch& search, const char* text, std::size_t length) {
  return search.byPair ? FindHitByPair(search, text, length) : FindHitByByte(search, text, length);
}

std::size_t FindHitByByte(const HitSearch& search, const char* text, std::size_t length) {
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

#if defined(__SSE2__)
std::size_t FindHitByPair(const HitSearch& search, const char* text, std::size_t length) {
  const std::size_t m = search.pattern.size();
  if (m < 2 || length < m) return FindHitByByte(search, text, length);
  const auto set = [](unsigned char b) { return _mm_set1_epi8(static_cast<char>(b)); };
  const __m128i want0 = set(search.pairWant[0]);
  const __m128i want1 = set(search.pairWant[1]);
  const __m128i mask0 = set(search.pairMask[0]);
  const __m128i mask1 = set(search.pairMask[1]);
  // Offsets h .. h + 15 at once. The loads read text[h + place .. h + place
  // + 15], and place <= m - 1, so they stay inside the text while h + 15 is
  // an offset where a hit fits, h + 15 + m <= length; the offsets after the
  // last such block go the byte way.
  std::size_t h = 0;
  for (; h + 15 + m <= length; h += 16) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + h + search.anchor));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + h + search.second));
    const __m128i both = _mm_and_si128(_mm_cmpeq_epi8(_mm_or_si128(a, mask0), want0),
                                       _mm_cmpeq_epi8(_mm_or_si128(b, mask1), want1));
    auto candidates = static_cast<unsigned>(_mm_movemask_epi8(both));
    while (candidates != 0) {
      const auto bit = static_cast<std::size_t>(__builtin_ctz(candidates));
      if (SameBytes(search, text + h + bit)) return h + bit;
      candidates &= candidates - 1;
    }
  }
  return h + FindHitByByte(search, text + h, length - h);
}
#else
std::size_t FindHitByPair(const HitSearch& search, const char* text, std::size_t length) {
  return FindHitByByte(search, text, length);
}
#endif

std::size_t FindHitPlain(const HitSearch& search, const char* text, std::size_t length) {
  const std::size_t m = search.pattern.size();
  for (std::size_t h = 0; h + m <= length; ++h) {
    if (SameBytes(search, text + h)) return h;
  }
  return length;
}

}  // namespace qor
