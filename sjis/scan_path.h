// The one choice of how a match cursor scans: made once, when the cursor
// opens, from the pattern's shape, its mode, the source's length and the
// kernel, by ChooseScanPath alone; the cursor's operations switch on the
// path it gives and on nothing else.
#pragma once

#include <cstdint>

#include "sjis/pattern_class.h"
#include "sjis/prepared_search.h"

// How each operation of the cursor goes on each path (per hit: the hits one
// by one, each checked for a boundary and in mode 5 verified):
//
//   path            NextAcceptedMatch     CountRemainingMatches  SkipAcceptedMatches
//   kShortSource    per hit, plain loop   per hit                per hit
//   kSkipTable      per hit, skip table   per hit                per hit
//   kCandidates     per hit, candidates   per hit                per hit
//   kBlockWalk      block walk            block walk             block walk
//   kByteMasks      byte blocks           byte count             byte masks
//   kBoundaryMasks  block walk            boundary masks         boundary masks
//   kLeadByteMasks  per hit, candidates   boundary masks         boundary masks
//
// Which path each shape takes (m bytes, mode, kernel), for a source past
// the short length:
//
//   shape                                   scalar twin   SSE2, AVX2, AVX-512
//   any                                     kSkipTable    see below
//   m == 1, mode 0                          -             kByteMasks
//   m <= 2 served by the masks, modes 1..4  -             kBoundaryMasks when it
//                                                         walks, else kLeadByteMasks
//   the rest                                -             kBlockWalk when it walks,
//                                                         else kCandidates
//
// A scan that stops at its first match takes AVX2's kernel where AVX-512's
// is active: over a few blocks it starts sooner. "Walks": m up to the
// kernel's walk width, a scan meant to go past its first match, and in modes
// 1..5 a pattern that ends on a boundary. The scalar twin fills every block
// entry too, one position or character at a time, as the reference of the
// vector ones; the tests give it the vector kernels' paths
// (SetScalarTwinTakesBlockPaths) to prove both against the model, but in use
// the skip table's hits are faster, so it keeps to kSkipTable.
enum class ScanPath : std::uint8_t {
  kShortSource,
  kSkipTable,
  kCandidates,
  kBlockWalk,
  kByteMasks,
  kBoundaryMasks,
  kLeadByteMasks,
};

// How far the cursor's caller means to scan: the whole source (a count, a
// replacement of every match), to a few matches most often near the start (a
// field's bounds, though the last field's are at the end), or to the first
// match alone (the first replacement). The short path finds the first
// matches before the vector paths have paid for their set-up, and a walk's
// tables cost more than the blocks it saves before one match.
enum class ScanReach : std::uint8_t {
  kWholeSource,
  kFewMatches,  // the short path up to kShortFirstMatchesLength
  kFirstMatch,  // the same, and past it no path that walks
};

// Sources up to this many bytes take kShortSource: shorter than one SSE2
// vector, whose kernels would read them through a padded copy, they are
// scanned character by character before any set-up would pay for itself.
inline constexpr std::uint32_t kShortSourceLength = 15;

// The same for a scan that stops at its first matches: up to two AVX2
// blocks. A 20-byte first-only replacement costs 1.6 times the lean twin
// this way against 2.2 by the walk (qor_call_bench, x86_64).
inline constexpr std::uint32_t kShortFirstMatchesLength = 64;

// Chooses the path for the m >= 1 byte pattern in this mode over a source of
// sourceLength bytes with the active kernel, for a scan of that reach, and
// prepares the search for what that path reads and nothing more: the
// pattern's first byte always, its last byte and the kernel past the short path,
// the skip table only for kSkipTable. A path that walks has its walk
// prepared by PrepareBlockWalk (block_walk.h) when it first walks: a count
// by masks never does. Allocates nothing.
//
// Inline up to the short path, which is a compare or two and reads no
// kernel; ChooseLongScanPath is the rest.
ScanPath ChooseLongScanPath(PreparedSearch* search, const std::uint8_t* pattern, std::uint32_t m,
                            MatchMode mode, ScanReach reach);

inline ScanPath ChooseScanPath(PreparedSearch* search, const std::uint8_t* pattern, std::uint32_t m,
                               MatchMode mode, std::uint32_t sourceLength,
                               ScanReach reach = ScanReach::kWholeSource) {
  // A short source costs less scanned byte by byte than any table.
  const std::uint32_t shortLength =
      reach == ScanReach::kWholeSource ? kShortSourceLength : kShortFirstMatchesLength;
  if (sourceLength <= shortLength) {
    PreparePatternBytes(search, pattern, m, mode >= 2);
    return ScanPath::kShortSource;
  }
  return ChooseLongScanPath(search, pattern, m, mode, reach);
}

// For the tests alone: when takes is set, ChooseScanPath gives the scalar
// twin the paths it gives a vector kernel (its skip table built as well,
// for the per-hit ones), so that its block entries are proved against the
// model through every cursor operation.
void SetScalarTwinTakesBlockPaths(bool takes);

// True for the paths whose NextAcceptedMatch walks blocks.
constexpr bool Walks(ScanPath path) {
  return path == ScanPath::kBlockWalk || path == ScanPath::kByteMasks ||
         path == ScanPath::kBoundaryMasks;
}

// True for the paths whose counts and skips go by block masks.
constexpr bool CountsByMasks(ScanPath path) {
  return path == ScanPath::kByteMasks || path == ScanPath::kBoundaryMasks ||
         path == ScanPath::kLeadByteMasks;
}
