// The bad-character skip table and the two Boyer-Moore searches that read it:
// byte for byte (FindExact) and with ASCII letters folded (FindFolded). The
// searches know nothing of characters; a hit may begin inside one.
#pragma once

#include <cstdint>

// Shift distances, one per byte value, all in 0..m after a build for a
// pattern of length m. Each prepared search of the scalar twin holds its own
// (PreparedSearch::skip), so no search can read another pattern's table.
struct SkipTable {
  std::uint32_t shift[256];
};

// shift[b] = m - 1 - (last index of b in the pattern), or m when b is absent.
void BuildSkipTable(SkipTable* table, const std::uint8_t* pattern, std::uint32_t m);

// The same with the two case forms of an ASCII letter counted as one byte.
void BuildFoldedSkipTable(SkipTable* table, const std::uint8_t* pattern, std::uint32_t m);

// The offset, from range, of the leftmost occurrence of the m-byte pattern
// lying wholly inside the n bytes at range; n when there is none (also when
// n < m). Reads only the table, the range and the pattern, writes nothing,
// never allocates. The table must have been built for this pattern.
std::uint32_t FindExact(const SkipTable* table, const std::uint8_t* range,
                        const std::uint8_t* pattern, std::uint32_t n, std::uint32_t m);

// As FindExact, with bytes equal when their ASCII uppercase forms are; bytes
// 0x80..0xFF compare exactly. Needs BuildFoldedSkipTable.
std::uint32_t FindFolded(const SkipTable* table, const std::uint8_t* range,
                         const std::uint8_t* pattern, std::uint32_t n, std::uint32_t m);
