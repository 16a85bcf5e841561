// The block counts of a prepared search, each its kernel's entry; see
// block_counts.h.
#include "sjis/block_counts.h"

#include "sjis/kernels/kernel_table.h"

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
