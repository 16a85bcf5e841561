// The prepared search: one pattern's search, prepared once with the active
// kernel, and its hits one by one (NextHit) or the first alone
// (FindPrepared). The scalar twin gives hits by the skip table; a vector
// kernel by its candidate blocks, each candidate's middle bytes compared, with
// Two-Way taking over when the compares cost too much.
#pragma once

#include <cstdint>

#include "sjis/byte_rules.h"
#include "sjis/candidate_mask.h"
#include "sjis/scan_dispatch.h"
#include "sjis/skip_table.h"
#include "sjis/two_way.h"

struct ScanKernelTable;  // the kernel's functions (kernels/kernel_table.h)

// The longest pattern the block walk takes (see scan_path.h): one AVX2
// vector compares all of its bytes at once.
inline constexpr std::uint32_t kWalkWidth = 32;

// The bytes of the walk's verification entries: the widest vector a kernel
// loads them with (AVX-512), the entries past the pattern 0.
inline constexpr std::uint32_t kVerifyBytes = 64;

// Everything one search of one pattern needs, fixed once prepared. The
// pattern's bytes must stay unchanged while it is used.
struct PreparedSearch {
  const ScanKernelTable* kernels;  // chosen when prepared; null when only the pattern's
                                   // first byte is (PreparePatternBytes)
  const std::uint8_t* pattern;     // m >= 1 bytes
  std::uint32_t m;
  bool folded;  // ASCII letters match in either case
  // A source byte x can stand under the pattern's first (last) byte when
  // (x | firstFold) == firstWant: the fold is 0x20 for a letter, 0 else.
  std::uint8_t firstWant;
  std::uint8_t firstFold;
  std::uint8_t lastWant;
  std::uint8_t lastFold;
  // Read by the block walk only, and filled only for a path that walks
  // (see PrepareBlockWalk in block_walk.h): the pattern's own entries.
  bool boundaries;  // a match must begin on a character boundary (modes 1..5)
  bool overlaps;    // two matches of the pattern could overlap
  // A source byte x stands for pattern byte i when (x | verifyFold[i]) ==
  // verifyWant[i]; both are 0 from m on when m > 2. verifyFold is mode 5's fold at the
  // pattern's single-byte letters, else 0x20 at every letter of a folded
  // search and 0 for an exact one.
  std::uint8_t verifyWant[kVerifyBytes];
  std::uint8_t verifyFold[kVerifyBytes];
  // The scalar twin's table, filled only for it (PrepareSearch, or the path
  // that asks it for hits).
  SkipTable skip;
};

// Prepares a search for the m >= 1 byte pattern, exact or folded, with the
// active kernel. For the scalar twin this fills the search's own skip table
// (BuildSkipTable or BuildFoldedSkipTable); a vector kernel leaves it
// unfilled. Allocates nothing.
void PrepareSearch(PreparedSearch* search, const std::uint8_t* pattern, std::uint32_t m,
                   bool folded);

// The pattern and its first byte, and no kernel: all that the cursor's
// short path reads of its search (its last byte is left unfilled). Inline,
// as it is the whole preparation of a short record's scan.
inline void PreparePatternBytes(PreparedSearch* search, const std::uint8_t* pattern,
                                std::uint32_t m, bool folded) {
  search->kernels = nullptr;
  search->pattern = pattern;
  search->m = m;
  search->folded = folded;
  const std::uint8_t first = pattern[0];
  const std::uint8_t firstFold = folded && AsciiLetter(first) ? 0x20 : 0x00;
  search->firstFold = firstFold;
  search->firstWant = static_cast<std::uint8_t>(first | firstFold);
}

// PreparePatternBytes with the last byte and the kernel given: inline for
// the path choice, which has the kernel at hand.
inline void PrepareSearchBytesWith(PreparedSearch* search, const std::uint8_t* pattern,
                                   std::uint32_t m, bool folded, const ScanKernelTable* kernels) {
  PreparePatternBytes(search, pattern, m, folded);
  const std::uint8_t last = pattern[m - 1];
  const std::uint8_t lastFold = folded && AsciiLetter(last) ? 0x20 : 0x00;
  search->lastFold = lastFold;
  search->lastWant = static_cast<std::uint8_t>(last | lastFold);
  search->kernels = kernels;
}

// The same with the active kernel, without the skip table: all that a
// search that never asks the scalar twin for a hit reads.
void PrepareSearchBytes(PreparedSearch* search, const std::uint8_t* pattern, std::uint32_t m,
                        bool folded);

// Where a scan of one source with one prepared search stands between two
// hits, so that a vector kernel goes on with the block it is in instead of
// starting again at every hit.
struct CandidateScan {
  std::uint32_t start;     // the first position asked for: the verification budget counts from it
  std::uint32_t base;      // the block whose candidates are pending
  CandidateMask pending;   // candidates of that block not yet looked at, bit i = base + i
  std::uint32_t next;      // where the next block begins
  std::uint64_t verified;  // middle bytes compared for candidates that failed
  bool twoWay;             // verification cost too much: Two-Way from here on
  TwoWayPlan plan;         // once twoWay: the pattern's factorisation, worked out at the hand-over
};

// Begins a scan at position. Inline, as StartBlockWalk.
inline void StartCandidateScan(CandidateScan* scan, std::uint32_t position) {
  *scan = CandidateScan{position, position, 0, position, 0, false, TwoWayPlan{0, 1, false}};
}

// The first hit at or after position in the n-byte source, or n:
// position + FindPrepared(search, source + position, n - position). position
// must never be below the one of the call before on the same scan.
std::uint32_t NextHit(const PreparedSearch* search, CandidateScan* scan, const std::uint8_t* source,
                      std::uint32_t n, std::uint32_t position);

// The offset, from range, of the leftmost occurrence lying wholly inside the
// n bytes at range, or n when there is none: FindExact or FindFolded's
// answer. Reads only the range and the pattern.
std::uint32_t FindPrepared(const PreparedSearch* search, const std::uint8_t* range,
                           std::uint32_t n);

// The two ways of giving hits one by one, NextHit's for the kernel tables:
// the skip-table search of the scalar twin, and a vector kernel's candidate
// blocks verified one by one.
std::uint32_t NextSkipTableHit(const PreparedSearch* search, CandidateScan* scan,
                               const std::uint8_t* source, std::uint32_t n, std::uint32_t position);
std::uint32_t NextCandidateHit(const PreparedSearch* search, CandidateScan* scan,
                               const std::uint8_t* source, std::uint32_t n, std::uint32_t position);
