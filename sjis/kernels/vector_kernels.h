// The generic bodies of every vector kernel, one header per algorithm, and
// the table of one kernel family built from them. Written once over a vector
// adapter V and included,
// inside an unnamed namespace, by the one adapter file of each instruction
// set, which compiles it for that set. Nothing here may have external
// linkage: a weak copy compiled for AVX2 could otherwise be picked by the
// linker for code that runs on any CPU. (So no std:: templates either.)
//
// The including file has already included <cstdint>, <cstring> and
// sjis/kernels/kernel_table.h, outside the unnamed namespace.
//
// The adapter V gives: Vec, one vector of bytes; kWidth, its bytes (at most
// kCandidateBlock, which it must divide, and at most kVerifyBytes, the width
// of the walk's verification tables, which it loads whole); CountMask, the
// mask of the boundary counts' blocks (see mask_bits.h), whose width it
// divides too; Load (unaligned), Splat, Zero, Any;
// the bytewise Or, And, AndNot, Xor, Equal, Add, Sub and signed Greater;
// Mask (one bit per byte's top bit, as movemask) and EqualMask; PopCount of
// a CandidateMask; SumBytes, the sum of all byte lanes.
#pragma once

#include "sjis/kernels/block_walk.h"
#include "sjis/kernels/boundary_masks.h"
#include "sjis/kernels/byte_count.h"
#include "sjis/kernels/candidate_blocks.h"
#include "sjis/kernels/locate_match.h"

// The table of one kernel family: the functions above for V. The walk takes
// patterns up to one vector, and never past kWalkWidth, the bytes its
// verification compares.
template <typename V>
constexpr ScanKernelTable KernelTable(ScanKernel kernel) {
  static_assert(V::kWidth <= kVerifyBytes && kCandidateBlock % V::kWidth == 0 &&
                kCountBlock<V> % V::kWidth == 0);
  return {.kernel = kernel,
          .nextHit = NextCandidateHit,
          .countByte = CountByteWithVectors<V>,
          .nextCandidateBlock = NextCandidateBlockWithVectors<V>,
          .countOnBoundaries = CountOnBoundariesWithVectors<V>,
          .locateHit = LocateHitWithVectors<V>,
          .walkWidth = V::kWidth < kWalkWidth ? V::kWidth : kWalkWidth,
          .nextMatchBlock = NextMatchBlockWithVectors<V>,
          .countWalkMatches = CountWalkMatchesWithVectors<V>,
          .skipWalkMatches = SkipWalkMatchesWithVectors<V>};
}
