// The body of every vector kernel, written once over a vector type V and
// included, inside an unnamed namespace, by the one file of each instruction
// set, which compiles it for that set. Nothing here may have external
// linkage: a weak copy compiled for AVX2 could otherwise be picked by the
// linker for code that runs on any CPU. (So no std:: templates either.)
//
// Find computes FindExact's (FindFolded's) answer, the leftmost occurrence
// wholly inside the range, by another road. A block covers kBlock candidate
// positions j..j+kBlock-1; two loads give the bytes under the pattern's first
// and last byte at each of them, compared (after the letter fold) with those
// two bytes, and each candidate bit that survives has its middle bytes
// compared in order. The lowest verified bit of the first block holding one is
// the leftmost occurrence, since every position before it was a candidate
// that failed or no candidate at all. Full blocks run only while the last-byte
// load of the block stays inside the range; the fewer than kBlock positions
// left are loaded from one padded copy each, whose bits past the last
// position are cleared, so nothing outside the range is ever read. Loads are
// unaligned: host strings promise no alignment.
//
// Verification is bounded: once the middle bytes compared exceed twice the
// positions passed plus a constant, the rest of the range goes to Two-Way,
// so the total work stays linear whatever the pattern.
//
// The including file has already included <cstdint>, <cstring>,
// sjis/scan_kernels.h and sjis/two_way.h, outside the unnamed namespace.
#pragma once

// Candidate masks as wide as a general register: 64 positions on x86_64, 32
// on i686.
using BlockMask = std::uintptr_t;
constexpr std::uint32_t kBlock = sizeof(BlockMask) * 8;

constexpr std::uint32_t LowestBit(BlockMask mask) {
  return static_cast<std::uint32_t>(sizeof(BlockMask) == 8
                                        ? __builtin_ctzll(static_cast<unsigned long long>(mask))
                                        : __builtin_ctz(static_cast<unsigned>(mask)));
}

// Bit i set when (p[i] | fold) == want, for i in 0..kBlock-1.
template <typename V>
inline BlockMask ByteMask(const std::uint8_t* p, typename V::Vec want, typename V::Vec fold) {
  BlockMask mask = 0;
  for (std::uint32_t i = 0; i < kBlock; i += V::kWidth) {
    mask |= static_cast<BlockMask>(V::EqualMask(V::Or(V::Load(p + i), fold), want)) << i;
  }
  return mask;
}

inline std::uint8_t FoldByte(std::uint8_t b) {
  return (b >= 0x61 && b <= 0x7A) ? static_cast<std::uint8_t>(b - 0x20) : b;
}

// The offset of the first middle byte (1..m-2) of the candidate at p that
// differs from the pattern's, or m - 1 when all agree.
inline std::uint32_t MiddleMismatch(const PreparedSearch* s, const std::uint8_t* p) {
  const std::uint8_t* pattern = s->pattern;
  const std::uint32_t end = s->m - 1;
  std::uint32_t i = 1;
  if (s->folded) {
    while (i < end && FoldByte(p[i]) == FoldByte(pattern[i])) ++i;
  } else {
    while (i < end && p[i] == pattern[i]) ++i;
  }
  return i;
}

template <typename V>
std::uint32_t FindWithVectors(const PreparedSearch* s, const std::uint8_t* range, std::uint32_t n) {
  const std::uint32_t m = s->m;
  if (n < m) return n;
  const std::uint32_t last = n - m;  // the last candidate position
  const typename V::Vec firstWant = V::Splat(s->firstWant);
  const typename V::Vec firstFold = V::Splat(s->firstFold);
  const typename V::Vec lastWant = V::Splat(s->lastWant);
  const typename V::Vec lastFold = V::Splat(s->lastFold);
  const std::uint8_t* lastBytes = range + (m - 1);
  // 64 bits: twice n plus the constant cannot wrap.
  std::uint64_t verified = 0;

  std::uint32_t j = 0;
  for (;;) {
    const std::uint32_t positions = last - j + 1;  // candidates left, at least 1
    BlockMask candidates = 0;
    if (positions >= kBlock) {
      candidates = ByteMask<V>(range + j, firstWant, firstFold) &
                   ByteMask<V>(lastBytes + j, lastWant, lastFold);
    } else {
      // The tail: positions j..last and their last bytes are all inside the
      // range; the padding past them is never a candidate.
      std::uint8_t firstCopy[kBlock] = {};
      std::uint8_t lastCopy[kBlock] = {};
      std::memcpy(firstCopy, range + j, positions);
      std::memcpy(lastCopy, lastBytes + j, positions);
      candidates = ByteMask<V>(firstCopy, firstWant, firstFold) &
                   ByteMask<V>(lastCopy, lastWant, lastFold) & ((BlockMask{1} << positions) - 1);
    }
    while (candidates != 0) {
      const std::uint32_t h = j + LowestBit(candidates);
      const std::uint32_t mismatch = MiddleMismatch(s, range + h);
      if (mismatch >= m - 1) return h;
      verified += mismatch;
      if (verified > 2 * std::uint64_t{h} + 4096) {
        return h + FindTwoWay(s->twoWay, range + h, n - h, s->pattern, m, s->folded);
      }
      candidates &= candidates - 1;
    }
    if (positions <= kBlock) return n;
    j += kBlock;
  }
}

// The bytes equal to byte, counted per lane (a lane can count up to 255
// before it is summed) and summed by the vector sum of absolute differences;
// the fewer than one vector of bytes left go through a copy padded with a
// byte that differs from byte.
template <typename V>
std::uint32_t CountByteWithVectors(const std::uint8_t* range, std::uint32_t n, std::uint8_t byte) {
  const typename V::Vec want = V::Splat(byte);
  std::uint32_t total = 0;
  std::uint32_t i = 0;
  constexpr std::uint32_t kUnroll = 4;
  constexpr std::uint32_t kRoundsPerSum = 255 / kUnroll;
  while (n - i >= kUnroll * V::kWidth) {
    typename V::Vec lanes = V::Zero();
    for (std::uint32_t round = 0; round < kRoundsPerSum && n - i >= kUnroll * V::kWidth; ++round) {
      // Each equal byte compares to 0xFF, -1: subtracting adds one.
      lanes = V::Sub(lanes, V::Equal(V::Load(range + i), want));
      lanes = V::Sub(lanes, V::Equal(V::Load(range + i + V::kWidth), want));
      lanes = V::Sub(lanes, V::Equal(V::Load(range + i + 2 * V::kWidth), want));
      lanes = V::Sub(lanes, V::Equal(V::Load(range + i + 3 * V::kWidth), want));
      i += kUnroll * V::kWidth;
    }
    total += V::SumBytes(lanes);
  }
  typename V::Vec lanes = V::Zero();
  while (n - i >= V::kWidth) {
    lanes = V::Sub(lanes, V::Equal(V::Load(range + i), want));
    i += V::kWidth;
  }
  if (i < n) {
    std::uint8_t copy[V::kWidth];
    std::memset(copy, static_cast<std::uint8_t>(~byte), sizeof copy);
    std::memcpy(copy, range + i, n - i);
    lanes = V::Sub(lanes, V::Equal(V::Load(copy), want));
  }
  return total + V::SumBytes(lanes);
}
