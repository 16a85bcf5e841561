// The functions of one kernel family, shared by the dispatch and the kernel
// files; nothing outside sjis/ sees them.
#pragma once

#include <cstdint>

#include "sjis/scan_kernels.h"

struct ScanKernelTable {
  ScanKernel kernel;
  // The first hit at or after position (see NextHit): the skip-table
  // search for the scalar twin, the candidate blocks of nextCandidateBlock
  // verified one by one for a vector kernel.
  std::uint32_t (*nextHit)(const PreparedSearch* search, CandidateScan* scan,
                           const std::uint8_t* source, std::uint32_t n, std::uint32_t position);
  std::uint32_t (*countByte)(const std::uint8_t* range, std::uint32_t n, std::uint8_t byte);
  // The rest serve the block paths, which the path choice (scan_path.cpp)
  // takes only with a vector kernel; every kernel fills them all, the
  // scalar twin with plain loops that stand as their reference.
  //
  // The first block start from, from + kCandidateBlock, ... (all at most
  // n - m) holding a candidate, with its mask, or n when none does: bit i
  // set when the bytes under the pattern's first and last byte at position
  // start + i match them (folded), for positions up to n - m only. Needs
  // from <= n - m.
  std::uint32_t (*nextCandidateBlock)(const PreparedSearch* search, const std::uint8_t* range,
                                      std::uint32_t n, std::uint32_t from, CandidateMask* mask);
  // CountPreparedOnBoundaries and LocatePreparedHit.
  std::uint32_t (*countOnBoundaries)(const PreparedSearch* search, const std::uint8_t* range,
                                     std::uint32_t n);
  std::uint32_t (*locateHit)(const PreparedSearch* search, const std::uint8_t* range,
                             std::uint32_t n, bool onBoundaries, std::uint32_t k,
                             std::uint32_t* found, std::uint32_t* following);
  // The block walk (see scan_kernels.h), for patterns of up to walkWidth
  // bytes.
  std::uint32_t walkWidth;
  std::uint32_t (*nextMatchBlock)(const PreparedSearch* search, BlockWalk* walk,
                                  const std::uint8_t* source, std::uint32_t n,
                                  CandidateMask* matches);
  std::uint32_t (*countWalkMatches)(const PreparedSearch* search, BlockWalk* walk,
                                    const std::uint8_t* source, std::uint32_t n);
};

// The two ways of giving hits one by one, in candidate_scan.cpp.
std::uint32_t NextSkipTableHit(const PreparedSearch* search, CandidateScan* scan,
                               const std::uint8_t* source, std::uint32_t n, std::uint32_t position);
std::uint32_t NextCandidateHit(const PreparedSearch* search, CandidateScan* scan,
                               const std::uint8_t* source, std::uint32_t n, std::uint32_t position);

// Defined in scan_kernels_scalar.cpp, scan_kernels_sse2.cpp and
// scan_kernels_avx2.cpp.
extern const ScanKernelTable kScalarScanKernels;
extern const ScanKernelTable kSse2ScanKernels;
extern const ScanKernelTable kAvx2ScanKernels;
