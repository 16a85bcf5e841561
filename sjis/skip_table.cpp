// The bad-character skip table and its two searches. Positions are offsets
// from the range start, and every step is tested against the bytes left
// before it is taken, so no sum of offsets can wrap; a range shorter than
// the pattern, the empty range included, has no occurrence.
#include "sjis/skip_table.h"

#include "sjis/byte_rules.h"

namespace {

constexpr std::uint8_t AsciiLower(std::uint8_t b) {
  return (b >= 0x41 && b <= 0x5A) ? static_cast<std::uint8_t>(b + 0x20) : b;
}

void FillSkipTable(SkipTable* table, std::uint32_t m) {
  for (std::uint32_t& entry : table->shift) entry = m;
}

struct ExactBytes {
  static constexpr bool Equal(std::uint8_t a, std::uint8_t b) { return a == b; }
};

struct FoldedBytes {
  static constexpr bool Equal(std::uint8_t a, std::uint8_t b) {
    return AsciiUpper(a) == AsciiUpper(b);
  }
};

// Both case forms of a letter hold the same entry, so the skip and the shift
// after a mismatch read the entry of the byte as it stands, folded or not.
template <typename Bytes>
std::uint32_t Find(const SkipTable* table, const std::uint8_t* range, const std::uint8_t* pattern,
                   std::uint32_t n, std::uint32_t m) {
  const std::uint32_t* shifts = table->shift;
  if (n < m) return n;
  // e: the offset of the byte under the pattern's last byte.
  std::uint32_t e = m - 1;
  for (;;) {
    // Only the pattern's last byte has entry 0: a byte absent from the
    // pattern moves the alignment by m without a comparison.
    std::uint32_t skip = shifts[range[e]];
    while (skip != 0) {
      if (skip >= n - e) return n;
      e += skip;
      skip = shifts[range[e]];
    }
    // The byte at e is the pattern's last byte; compare the others from the
    // right. q counts down from e, distance = e - q.
    std::uint32_t distance = 1;
    while (distance < m && Bytes::Equal(range[e - distance], pattern[m - 1 - distance])) {
      ++distance;
    }
    if (distance == m) return e - (m - 1);
    // Align the differing byte at q with its last occurrence in the pattern
    // when that moves e forward (q + entry > e, written as entry > e - q);
    // otherwise move by one.
    const std::uint32_t entry = shifts[range[e - distance]];
    const std::uint32_t shift = entry > distance ? entry - distance : 1;
    if (shift >= n - e) return n;
    e += shift;
  }
}

}  // namespace

void BuildSkipTable(SkipTable* table, const std::uint8_t* pattern, std::uint32_t m) {
  FillSkipTable(table, m);
  for (std::uint32_t i = 0; i < m; ++i) table->shift[pattern[i]] = m - 1 - i;
}

void BuildFoldedSkipTable(SkipTable* table, const std::uint8_t* pattern, std::uint32_t m) {
  FillSkipTable(table, m);
  for (std::uint32_t i = 0; i < m; ++i) {
    table->shift[AsciiUpper(pattern[i])] = m - 1 - i;
    table->shift[AsciiLower(pattern[i])] = m - 1 - i;
  }
}

std::uint32_t FindExact(const SkipTable* table, const std::uint8_t* range,
                        const std::uint8_t* pattern, std::uint32_t n, std::uint32_t m) {
  return Find<ExactBytes>(table, range, pattern, n, m);
}

std::uint32_t FindFolded(const SkipTable* table, const std::uint8_t* range,
                         const std::uint8_t* pattern, std::uint32_t n, std::uint32_t m) {
  return Find<FoldedBytes>(table, range, pattern, n, m);
}
