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
#include "sjis/prepared_search.h"

#include "sjis/byte_rules.h"
#include "sjis/kernels/kernel_table.h"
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

void PrepareSearchBytes(PreparedSearch* search, const std::uint8_t* pattern, std::uint32_t m,
                        bool folded) {
  PrepareSearchBytesWith(search, pattern, m, folded, ActiveKernelTable());
}

void PrepareSearch(PreparedSearch* search, const std::uint8_t* pattern, std::uint32_t m,
                   bool folded) {
  PrepareSearchBytes(search, pattern, m, folded);
  if (search->kernels->kernel == ScanKernel::Scalar) {
    if (folded) {
      BuildFoldedSkipTable(&search->skip, pattern, m);
    } else {
      BuildSkipTable(&search->skip, pattern, m);
    }
  }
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

namespace {

// True once the middle bytes compared for failed candidates exceed twice
// the positions passed since the scan began, and a constant.
bool OverVerificationBudget(const CandidateScan* scan, std::uint32_t h) {
  return scan->verified > 2 * std::uint64_t{h - scan->start} + kVerificationAllowance;
}

// The first hit from h on by Two-Way, for this search from here on. Every
// position in [position, h] is known to be no hit. Only a pattern with
// middle bytes gets here, and only once per scan: the factorisation is
// worked out now rather than for every search.
std::uint32_t HandOverToTwoWay(const PreparedSearch* search, CandidateScan* scan,
                               const std::uint8_t* source, std::uint32_t n, std::uint32_t h) {
  scan->twoWay = true;
  scan->plan = PlanTwoWay(search->pattern, search->m, search->folded);
  scan->pending = 0;
  return h + FindTwoWay(scan->plan, source + h, n - h, search->pattern, search->m, search->folded);
}

}  // namespace

std::uint32_t NextCandidateHit(const PreparedSearch* search, CandidateScan* scan,
                               const std::uint8_t* source, std::uint32_t n,
                               std::uint32_t position) {
  const std::uint32_t m = search->m;
  if (scan->twoWay) {
    return position + FindTwoWay(scan->plan, source + position, n - position, search->pattern, m,
                                 search->folded);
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
    if (OverVerificationBudget(scan, h)) return HandOverToTwoWay(search, scan, source, n, h);
  }
}

std::uint32_t FindPrepared(const PreparedSearch* search, const std::uint8_t* range,
                           std::uint32_t n) {
  CandidateScan scan;
  StartCandidateScan(&scan, 0);
  return NextHit(search, &scan, range, n, 0);
}
