// The byte searches behind the match cursor, prepared once per pattern: the
// skip-table searches (the scalar twin, the reference every kernel is proved
// against and the path for a CPU without vector instructions) and the SSE2
// and AVX2 kernels beside them. The kernel is chosen on the first scan from
// what the CPU and the operating system support; tests and benchmarks may
// choose one themselves.
#pragma once

#include <bit>
#include <cstdint>

#include "sjis/skip_table.h"

enum class ScanKernel : std::uint8_t { Scalar, Sse2, Avx2 };

inline constexpr ScanKernel kScanKernels[] = {ScanKernel::Scalar, ScanKernel::Sse2,
                                              ScanKernel::Avx2};

// "scalar", "sse2" or "avx2", for test and benchmark names.
const char* ScanKernelName(ScanKernel kernel);

// True when this CPU (and, for AVX2, the operating system's saving of the
// AVX state) can run the kernel. The scalar twin is always available. Asks
// the CPU once and remembers the answer.
bool ScanKernelAvailable(ScanKernel kernel);

// The kernel the next prepared search uses: the fastest available one unless
// SelectScanKernel chose another.
ScanKernel ActiveScanKernel();

// Makes the kernel the one every later PrepareSearch uses; false, and no
// change, when this CPU cannot run it. A search already prepared keeps its
// kernel.
bool SelectScanKernel(ScanKernel kernel);

struct ScanKernelTable;

// The linear-time fallback of the vector kernels (see two_way.h): the
// pattern's critical factorisation, worked out only when a scan hands over.
struct TwoWayPlan {
  std::uint32_t split;   // the pattern splits into [0, split) and [split, m)
  std::uint32_t period;  // the period of the pattern, or the shift bound when not periodic
  bool periodic;         // the left part recurs one period on
};

// The longest pattern the block walk takes (see scan_path.h): one AVX2
// vector compares all of its bytes at once.
inline constexpr std::uint32_t kWalkWidth = 32;

// Everything one search of one pattern needs, fixed once prepared. The
// pattern's bytes must stay unchanged while it is used.
struct PreparedSearch {
  const ScanKernelTable* kernels;  // chosen when prepared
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
  // (see scan_path.cpp): the pattern's own entries.
  bool boundaries;  // a match must begin on a character boundary (modes 1..5)
  bool overlaps;    // two matches of the pattern could overlap
  // A source byte x stands for pattern byte i when (x | verifyFold[i]) ==
  // verifyWant[i]; both are 0 from m on when m > 2. verifyFold is mode 5's fold at the
  // pattern's single-byte letters, else 0x20 at every letter of a folded
  // search and 0 for an exact one.
  std::uint8_t verifyWant[kWalkWidth];
  std::uint8_t verifyFold[kWalkWidth];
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

// The same without the skip table: the kernel, the pattern and its first
// and last bytes, all that a search that never asks the scalar twin for a
// hit reads.
void PrepareSearchBytes(PreparedSearch* search, const std::uint8_t* pattern, std::uint32_t m,
                        bool folded);

// Candidate positions of a vector kernel, one bit each, as wide as a general
// register: 64 positions on x86_64, 32 on i686.
using CandidateMask = std::uintptr_t;
inline constexpr std::uint32_t kCandidateBlock = sizeof(CandidateMask) * 8;

// The lowest and the highest set bit of a mask that is not 0. (The kernels
// keep their own copies, compiled for their instruction set.)
constexpr std::uint32_t LowestBit(CandidateMask mask) {
  return static_cast<std::uint32_t>(std::countr_zero(mask));
}
constexpr std::uint32_t HighestBit(CandidateMask mask) {
  return kCandidateBlock - 1 - static_cast<std::uint32_t>(std::countl_zero(mask));
}

// Where a block walk stands: the scan's start, how far it has looked, the
// end of its last match, and the lead-byte parity where it was last worked
// out.
struct BlockWalk {
  std::uint32_t origin;             // a boundary, where the count of characters begins
  std::uint32_t next;               // the first position not yet looked at
  std::uint32_t allowed;            // the first position a match may begin at
  std::uint32_t parityEnd;          // the parity is known up to here
  CandidateMask secondAtParityEnd;  // 1 when the byte there ends a pair begun before it
};

// Begins a walk at position, a character boundary.
void StartBlockWalk(BlockWalk* walk, std::uint32_t position);

// For a search prepared for a walk: the first block from the walk's place on holding
// accepted matches, with their mask (bit i for the match at base + i), or
// n when there are none; the walk moves past the block. The matches are the
// ones the scan would accept: the leftmost hits, never overlapping, on
// boundaries counted from the origin when boundaries is set, verified by
// verifyWant and verifyFold.
std::uint32_t NextMatchBlock(const PreparedSearch* search, BlockWalk* walk,
                             const std::uint8_t* source, std::uint32_t n, CandidateMask* matches);

// For such a search: the number of accepted matches from the walk's
// place to the end, the walk then finished.
std::uint32_t CountWalkMatches(const PreparedSearch* search, BlockWalk* walk,
                               const std::uint8_t* source, std::uint32_t n);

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

// Begins a scan at position.
void StartCandidateScan(CandidateScan* scan, std::uint32_t position);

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

// The number of hits of a prepared exact one-byte search among the n bytes
// at range (the bytes equal to the pattern's), counted with its kernel
// without finding them one by one.
std::uint32_t CountPreparedByte(const PreparedSearch* search, const std::uint8_t* range,
                                std::uint32_t n);

// For a vector kernel's exact one-byte search: the first block from `from`
// (below n) on, from, from + kCandidateBlock, ..., holding the pattern's
// byte, with its mask (bit i set when range[block + i] is that byte, for
// positions below n only), or n when none does: the match blocks of mode 0.
std::uint32_t NextPreparedByteBlock(const PreparedSearch* search, const std::uint8_t* range,
                                    std::uint32_t n, std::uint32_t from, CandidateMask* mask);

// The kernel's function behind NextPreparedByteBlock, for a caller that
// asks for block after block from its own loop without a call between.
using ByteBlockFunction = std::uint32_t (*)(const PreparedSearch* search, const std::uint8_t* range,
                                            std::uint32_t n, std::uint32_t from,
                                            CandidateMask* mask);
ByteBlockFunction ByteBlocksOf(const PreparedSearch* search);

// For a vector kernel's search of a pattern the block masks serve (see
// scan_path.h: one byte in mode 0; in modes 1..4 one byte, or two that end
// on a character boundary and cannot overlap, such as ‹|›, ‹x›, {81 41} and
// {81}): its matches among the n bytes at range that begin on a character
// boundary counted from range, the accepted matches of modes 1..4. After a
// hit of a one-byte lead byte such as {81} the count of characters
// restarts, whether it was accepted or not, which the masks follow.
std::uint32_t CountPreparedOnBoundaries(const PreparedSearch* search, const std::uint8_t* range,
                                        std::uint32_t n);

// For such a search (onBoundaries false: a one-byte exact search, the
// matches of mode 0; true: the matches of modes 1..4): the offset of the
// k-th (k >= 1) match among the n bytes at range, counted from range, or n
// when there are fewer, *found then their number. When there are k,
// *following is the offset of the match after the k-th, or n when there is
// none: one scan gives a field's start and its end.
std::uint32_t LocatePreparedHit(const PreparedSearch* search, const std::uint8_t* range,
                                std::uint32_t n, bool onBoundaries, std::uint32_t k,
                                std::uint32_t* found, std::uint32_t* following);
