// The kernel table: the functions of one kernel family, one table per
// instruction set, shared by the dispatch, the engine's searches and the
// kernel files; nothing outside sjis/ sees them. Adding an instruction set
// is one adapter file defining its table (see kernels/vector_kernels.h),
// declared here, and its entry in scan_dispatch.cpp.
#pragma once

#include <cstdint>

#include "sjis/block_walk.h"
#include "sjis/candidate_mask.h"
#include "sjis/prepared_search.h"
#include "sjis/scan_dispatch.h"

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
  // The block walk (see block_walk.h), for patterns of up to walkWidth
  // bytes.
  std::uint32_t walkWidth;
  std::uint32_t (*nextMatchBlock)(const PreparedSearch* search, BlockWalk* walk,
                                  const std::uint8_t* source, std::uint32_t n,
                                  CandidateMask* matches);
  std::uint32_t (*countWalkMatches)(const PreparedSearch* search, BlockWalk* walk,
                                    const std::uint8_t* source, std::uint32_t n);
  std::uint32_t (*skipWalkMatches)(const PreparedSearch* search, BlockWalk* walk,
                                   const std::uint8_t* source, std::uint32_t n, std::uint32_t k,
                                   std::uint32_t* base, CandidateMask* matches);
};

// The table every later prepared search uses; null until the first search
// or SelectScanKernel (scan_dispatch.cpp).
extern const ScanKernelTable* gActiveKernelTable;

// Chooses the fastest table this CPU can run and makes it the active one.
const ScanKernelTable* ChooseActiveKernelTable();

// The table of the active kernel, for a search being prepared: inline, as
// every cursor that opens asks for it.
inline const ScanKernelTable* ActiveKernelTable() {
  return gActiveKernelTable != nullptr ? gActiveKernelTable : ChooseActiveKernelTable();
}

// Defined in kernels/scalar_twin.cpp, kernels/sse2_kernels.cpp,
// kernels/avx2_kernels.cpp and, on x86_64 alone, kernels/avx512_kernels.cpp.
extern const ScanKernelTable kScalarScanKernels;
extern const ScanKernelTable kSse2ScanKernels;
extern const ScanKernelTable kAvx2ScanKernels;
#if defined(__x86_64__)
#define QOR_AVX512_KERNEL 1
extern const ScanKernelTable kAvx512ScanKernels;
#endif
