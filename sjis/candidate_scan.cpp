// The hits of a prepared search: the skip-table search for the scalar twin;
// for a vector kernel, its candidate blocks with each candidate's middle
// bytes compared in order. The lowest candidate at or after the position
// whose middle bytes agree is the leftmost hit, since every position before
// it was a candidate that failed or no candidate at all; candidates below
// the position (inside a match that moved it) are passed over.
//
// Verification is bounded: once the middle bytes compared for failed
// candidates exceed twice the positions passed plus a constant, the scan goes
// on with Two-Way, so the total work stays linear whatever the pattern
// (‹a›×500 ‹b› ‹a›×499 over ‹aaa…›).
#include "sjis/byte_rules.h"
#include "sjis/scan_kernel_table.h"
#include "sjis/scan_kernels.h"
#include "sjis/skip_table.h"
#include "sjis/two_way.h"

namespace {

constexpr std::uint64_t kVerificationAllowance = 4096;

// The offset of the first middle byte (1..m-2) of the candidate at p that
// differs from the pattern's, or m - 1 when all agree; the first and last
// bytes were compared by the kernel.
std::uint32_t MiddleMismatch(const PreparedSearch* search, const std::uint8_t* p) {
  const std::uint8_t* pattern = search->pattern;
  const std::uint32_t end = search->m - 1;
  std::uint32_t i = 1;
  if (search->folded) {
    while (i < end && AsciiUpper(p[i]) == AsciiUpper(pattern[i])) ++i;
  } else {
    while (i < end && p[i] == pattern[i]) ++i;
  }
  return i;
}

}  // namespace

void StartCandidateScan(CandidateScan* scan, std::uint32_t position) {
  *scan = CandidateScan{position, position, 0, position, 0, false, TwoWayPlan{0, 1, false}};
}

std::uint32_t NextHit(const PreparedSearch* search, CandidateScan* scan, const std::uint8_t* source,
                      std::uint32_t n, std::uint32_t position) {
  return search->kernels->nextHit(search, scan, source, n, position);
}

std::uint32_t NextSkipTableHit(const PreparedSearch* search, CandidateScan*,
                               const std::uint8_t* source, std::uint32_t n,
                               std::uint32_t position) {
  const std::uint32_t rest = n - position;
  const SkipTable* table = &search->skip;
  return position + (search->folded
                         ? FindFolded(table, source + position, search->pattern, rest, search->m)
                         : FindExact(table, source + position, search->pattern, rest, search->m));
}

std::uint32_t NextCandidateHit(const PreparedSearch* search, CandidateScan* scan,
                               const std::uint8_t* source, std::uint32_t n,
                               std::uint32_t position) {
  const std::uint32_t m = search->m;
  const std::uint8_t* pattern = search->pattern;
  if (scan->twoWay) {
    return position +
           FindTwoWay(scan->plan, source + position, n - position, pattern, m, search->folded);
  }
  if (n - position < m) return n;
  const std::uint32_t last = n - m;
  for (;;) {
    while (scan->pending == 0) {
      const std::uint32_t from = scan->next > position ? scan->next : position;
      if (from > last) return n;
      CandidateMask mask = 0;
      const std::uint32_t base =
          search->kernels->nextCandidateBlock(search, source, n, from, &mask);
      if (base == n) {
        scan->next = n;
        return n;
      }
      scan->base = base;
      scan->pending = mask;
      // base <= last < n, so this cannot wrap.
      scan->next = n - base > kCandidateBlock ? base + kCandidateBlock : n;
    }
    const std::uint32_t h = scan->base + LowestBit(scan->pending);
    scan->pending &= scan->pending - 1;
    if (h < position) continue;
    const std::uint32_t mismatch = MiddleMismatch(search, source + h);
    if (mismatch >= m - 1) return h;
    scan->verified += mismatch;
    if (scan->verified > 2 * std::uint64_t{h - scan->start} + kVerificationAllowance) {
      // Every position in [position, h] is known to be no hit.
      // Only a pattern with middle bytes gets here, and only once per scan:
      // the factorisation is worked out now rather than for every search.
      scan->twoWay = true;
      scan->plan = PlanTwoWay(pattern, m, search->folded);
      scan->pending = 0;
      return h + FindTwoWay(scan->plan, source + h, n - h, pattern, m, search->folded);
    }
  }
}

std::uint32_t FindPrepared(const PreparedSearch* search, const std::uint8_t* range,
                           std::uint32_t n) {
  CandidateScan scan;
  StartCandidateScan(&scan, 0);
  return NextHit(search, &scan, range, n, 0);
}

std::uint32_t CountPreparedByte(const PreparedSearch* search, const std::uint8_t* range,
                                std::uint32_t n) {
  return search->kernels->countByte(range, n, search->pattern[0]);
}

std::uint32_t NextPreparedByteBlock(const PreparedSearch* search, const std::uint8_t* range,
                                    std::uint32_t n, std::uint32_t from, CandidateMask* mask) {
  // A one-byte pattern's candidates are its hits: its first byte is its last.
  return search->kernels->nextCandidateBlock(search, range, n, from, mask);
}

ByteBlockFunction ByteBlocksOf(const PreparedSearch* search) {
  return search->kernels->nextCandidateBlock;
}

std::uint32_t CountPreparedOnBoundaries(const PreparedSearch* search, const std::uint8_t* range,
                                        std::uint32_t n) {
  return search->kernels->countOnBoundaries(search, range, n);
}

std::uint32_t LocatePreparedHit(const PreparedSearch* search, const std::uint8_t* range,
                                std::uint32_t n, bool onBoundaries, std::uint32_t k,
                                std::uint32_t* found, std::uint32_t* following) {
  return search->kernels->locateHit(search, range, n, onBoundaries, k, found, following);
}

void StartBlockWalk(BlockWalk* walk, std::uint32_t position) {
  *walk = BlockWalk{position, position, position, position, 0};
}

std::uint32_t NextMatchBlock(const PreparedSearch* search, BlockWalk* walk,
                             const std::uint8_t* source, std::uint32_t n, CandidateMask* matches) {
  return search->kernels->nextMatchBlock(search, walk, source, n, matches);
}

std::uint32_t CountWalkMatches(const PreparedSearch* search, BlockWalk* walk,
                               const std::uint8_t* source, std::uint32_t n) {
  return search->kernels->countWalkMatches(search, walk, source, n);
}
