// Block masks of the vector kernels: the width of a block, the lowest and
// highest set bit of a mask, the blocks of the boundary counts, and the
// gathering of vector bits into a block.
// Included, inside the unnamed namespace of one adapter file, by
// kernels/vector_kernels.h; nothing here has external linkage.
#pragma once

constexpr std::uint32_t kBlock = kCandidateBlock;

constexpr std::uint32_t LowestBitOf(CandidateMask mask) {
  return static_cast<std::uint32_t>(sizeof(CandidateMask) == 8
                                        ? __builtin_ctzll(static_cast<unsigned long long>(mask))
                                        : __builtin_ctz(static_cast<unsigned>(mask)));
}

constexpr std::uint32_t HighestBitOf(CandidateMask mask) {
  return kBlock - 1 -
         static_cast<std::uint32_t>(sizeof(CandidateMask) == 8
                                        ? __builtin_clzll(static_cast<unsigned long long>(mask))
                                        : __builtin_clz(static_cast<unsigned>(mask)));
}

// The blocks of the boundary counts and locates (boundary_masks.h,
// locate_match.h) are as wide as the adapter's CountMask: a CandidateMask,
// or 64 bits where a 32-bit target's kernel gains by it. Their work from
// block to block, the lead-byte parity's chain and the count's bookkeeping,
// is then paid per 64 bytes instead of 32; such a mask is two registers,
// built from two 32-bit halves.
template <typename V>
using CountMask = typename V::CountMask;
template <typename V>
constexpr std::uint32_t kCountBlock = sizeof(CountMask<V>) * 8;

// The lowest set bit of a mask of either width that is not 0.
template <typename Mask>
constexpr std::uint32_t LowestBitOfMask(Mask mask) {
  return static_cast<std::uint32_t>(__builtin_ctzll(static_cast<unsigned long long>(mask)));
}

// The bits of the first count positions at p, each vector's from
// bitsOf(p + offset), reading p[0..count) only (and what bitsOf reads past
// each vector), into a CandidateMask unless another mask is asked for. A
// count below the mask's width (at least V::kWidth: the short tails go
// through a copy) ends with one vector that overlaps the one before and ends
// at p[count - 1]; the bits it gives twice are the same, and the bits from
// count on stay clear.
template <typename V, typename Mask = CandidateMask, typename BitsOf>
inline Mask GatherMask(const std::uint8_t* p, std::uint32_t count, BitsOf bitsOf) {
  Mask mask = 0;
  std::uint32_t i = 0;
  for (; i + V::kWidth <= count; i += V::kWidth) {
    mask |= static_cast<Mask>(bitsOf(p + i)) << i;
  }
  if (i < count) {
    const std::uint32_t at = count - V::kWidth;
    mask |= static_cast<Mask>(bitsOf(p + at)) << at;
  }
  return mask;
}
