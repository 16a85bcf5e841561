// The block walk of a prepared search: what it reads, filled once, and its
// kernel's entries; see block_walk.h.
#include "sjis/block_walk.h"

#include <cstring>

#include "sjis/byte_rules.h"
#include "sjis/kernels/kernel_table.h"

namespace {

// True when a match at some h and another at h + d, 0 < d < m, could both be
// there: when the pattern's first m - d bytes agree with its last m - d, after
// the letter fold for a folded search (the widest sense of a match).
bool CanOverlap(const std::uint8_t* pattern, std::uint32_t m, bool folded) {
  for (std::uint32_t d = 1; d < m; ++d) {
    std::uint32_t i = 0;
    if (folded) {
      while (i < m - d && AsciiUpper(pattern[i]) == AsciiUpper(pattern[i + d])) ++i;
    } else {
      while (i < m - d && pattern[i] == pattern[i + d]) ++i;
    }
    if (i == m - d) return true;
  }
  return false;
}

}  // namespace

void PrepareBlockWalk(PreparedSearch* search, bool boundaries, const std::uint8_t* foldMask) {
  const std::uint32_t m = search->m;
  const std::uint8_t* pattern = search->pattern;
  search->boundaries = boundaries;
  search->overlaps = CanOverlap(pattern, m, search->folded);
  // A candidate of one or two bytes is verified by its first and last byte
  // alone; only a longer one is compared with the whole table.
  if (m > 2) {
    std::memset(search->verifyWant, 0, sizeof search->verifyWant);
    std::memset(search->verifyFold, 0, sizeof search->verifyFold);
  }
  for (std::uint32_t i = 0; i < m; ++i) {
    std::uint8_t fold = 0;
    if (foldMask != nullptr) {
      fold = foldMask[i];
    } else if (search->folded && AsciiLetter(pattern[i])) {
      fold = 0x20;
    }
    search->verifyFold[i] = fold;
    search->verifyWant[i] = static_cast<std::uint8_t>(pattern[i] | fold);
  }
}

std::uint32_t NextMatchBlock(const PreparedSearch* search, BlockWalk* walk,
                             const std::uint8_t* source, std::uint32_t n, CandidateMask* matches) {
  return search->kernels->nextMatchBlock(search, walk, source, n, matches);
}

std::uint32_t CountWalkMatches(const PreparedSearch* search, BlockWalk* walk,
                               const std::uint8_t* source, std::uint32_t n) {
  return search->kernels->countWalkMatches(search, walk, source, n);
}

std::uint32_t SkipWalkMatches(const PreparedSearch* search, BlockWalk* walk,
                              const std::uint8_t* source, std::uint32_t n, std::uint32_t k,
                              std::uint32_t* base, CandidateMask* matches) {
  return search->kernels->skipWalkMatches(search, walk, source, n, k, base, matches);
}
