// The functions of one kernel family, shared by the dispatch and the kernel
// files; nothing outside sjis/ sees them.
#pragma once

#include <cstdint>

#include "sjis/scan_kernels.h"

struct ScanKernelTable {
  ScanKernel kernel;
  // The first block start from, from + kCandidateBlock, ... (all at most
  // n - m) holding a candidate, with its mask, or n when none does: bit i
  // set when the bytes under the pattern's first and last byte at position
  // start + i match them (folded), for positions up to n - m only. Needs
  // from <= n - m. Null for the scalar twin, which has no blocks.
  std::uint32_t (*nextCandidateBlock)(const PreparedSearch* search, const std::uint8_t* range,
                                      std::uint32_t n, std::uint32_t from, CandidateMask* mask);
  std::uint32_t (*countByte)(const std::uint8_t* range, std::uint32_t n, std::uint8_t byte);
  // The accepted matches in the n bytes at range, counted from range, of a
  // search that CountsOnBoundaries. Null for the scalar twin.
  std::uint32_t (*countOnBoundaries)(const PreparedSearch* search, const std::uint8_t* range,
                                     std::uint32_t n);
  // The k-th (k >= 1) match in the n bytes at range of a one-byte exact
  // search, or, when onBoundaries is set, of a search that CountsOnBoundaries
  // (on a boundary counted from range); n when there are fewer, *found then
  // their number. Null for the scalar twin.
  std::uint32_t (*locateHit)(const PreparedSearch* search, const std::uint8_t* range,
                             std::uint32_t n, bool onBoundaries, std::uint32_t k,
                             std::uint32_t* found);
  // The block walk of a search that walks (see scan_kernels.h), for
  // patterns of up to walkWidth bytes. Null, and 0, for the scalar twin.
  std::uint32_t walkWidth;
  std::uint32_t (*nextMatchBlock)(const PreparedSearch* search, BlockWalk* walk,
                                  const std::uint8_t* source, std::uint32_t n,
                                  CandidateMask* matches);
  std::uint32_t (*countWalkMatches)(const PreparedSearch* search, BlockWalk* walk,
                                    const std::uint8_t* source, std::uint32_t n);
};

// Defined in scan_kernels_sse2.cpp and scan_kernels_avx2.cpp.
extern const ScanKernelTable kSse2ScanKernels;
extern const ScanKernelTable kAvx2ScanKernels;
