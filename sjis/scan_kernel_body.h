// The body of every vector kernel, written once over a vector type V and
// included, inside an unnamed namespace, by the one file of each instruction
// set, which compiles it for that set. Nothing here may have external
// linkage: a weak copy compiled for AVX2 could otherwise be picked by the
// linker for code that runs on any CPU. (So no std:: templates either.)
//
// The including file has already included <cstdint>, <cstring> and
// sjis/scan_kernel_table.h, outside the unnamed namespace.
#pragma once

constexpr std::uint32_t kBlock = kCandidateBlock;

// Bit i set when (p[i] | fold) == want, for i in 0..kBlock-1.
template <typename V>
inline CandidateMask ByteMask(const std::uint8_t* p, typename V::Vec want, typename V::Vec fold) {
  CandidateMask mask = 0;
  for (std::uint32_t i = 0; i < kBlock; i += V::kWidth) {
    mask |= static_cast<CandidateMask>(V::EqualMask(V::Or(V::Load(p + i), fold), want)) << i;
  }
  return mask;
}

// The candidates of the blocks from `from` on: two loads per V::kWidth
// positions give the bytes under the pattern's first and last byte, compared
// after the letter fold. Full blocks run only while the block's last-byte
// load stays inside the range (position + kBlock - 1 <= n - m); the fewer
// than kBlock positions left are loaded from one padded copy each, whose bits
// past the last position are cleared, so nothing outside the range is ever
// read. Loads are unaligned: host strings promise no alignment.
template <typename V>
std::uint32_t NextCandidateBlockWithVectors(const PreparedSearch* s, const std::uint8_t* range,
                                            std::uint32_t n, std::uint32_t from,
                                            CandidateMask* mask) {
  const std::uint32_t m = s->m;
  const std::uint32_t last = n - m;  // the caller keeps from <= last
  const typename V::Vec firstWant = V::Splat(s->firstWant);
  const typename V::Vec firstFold = V::Splat(s->firstFold);
  const typename V::Vec lastWant = V::Splat(s->lastWant);
  const typename V::Vec lastFold = V::Splat(s->lastFold);
  const std::uint8_t* lastBytes = range + (m - 1);
  std::uint32_t j = from;
  for (;;) {
    const std::uint32_t positions = last - j + 1;  // at least 1
    CandidateMask candidates = 0;
    if (positions >= kBlock) {
      candidates = ByteMask<V>(range + j, firstWant, firstFold) &
                   ByteMask<V>(lastBytes + j, lastWant, lastFold);
    } else {
      std::uint8_t firstCopy[kBlock] = {};
      std::uint8_t lastCopy[kBlock] = {};
      std::memcpy(firstCopy, range + j, positions);
      std::memcpy(lastCopy, lastBytes + j, positions);
      candidates = ByteMask<V>(firstCopy, firstWant, firstFold) &
                   ByteMask<V>(lastCopy, lastWant, lastFold) &
                   ((CandidateMask{1} << positions) - 1);
    }
    if (candidates != 0) {
      *mask = candidates;
      return j;
    }
    if (positions <= kBlock) {
      *mask = 0;
      return n;
    }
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

// The byte classes of one block: positions whose byte matches the wanted one
// (after the fold), lead bytes and trail bytes. SSE2 has no unsigned byte
// compare: a lead byte is (b xor 0x20) in A1..DC, a trail byte 40..7E or
// 80..FC, all as signed compares.
struct BlockClasses {
  CandidateMask hits;
  CandidateMask lead;
  CandidateMask trail;
};

template <typename V>
inline BlockClasses ClassifyBlock(const std::uint8_t* p, typename V::Vec want,
                                  typename V::Vec fold) {
  const typename V::Vec flip = V::Splat(0x20);
  const typename V::Vec leadLow = V::Splat(0xA0);   // -96: above it from A1 on
  const typename V::Vec leadHigh = V::Splat(0xDD);  // -35: below it up to DC
  const typename V::Vec asciiLow = V::Splat(0x3F);  // 63: above it from 40 on
  const typename V::Vec del = V::Splat(0x7F);
  const typename V::Vec highEnd = V::Splat(0xFD);  // -3: below it up to FC
  BlockClasses classes = {0, 0, 0};
  for (std::uint32_t i = 0; i < kBlock; i += V::kWidth) {
    const typename V::Vec b = V::Load(p + i);
    const typename V::Vec shifted = V::Xor(b, flip);
    const typename V::Vec lead =
        V::And(V::Greater(shifted, leadLow), V::Greater(leadHigh, shifted));
    const typename V::Vec trail =
        V::Or(V::AndNot(V::Equal(b, del), V::Greater(b, asciiLow)), V::Greater(highEnd, b));
    classes.hits |= static_cast<CandidateMask>(V::EqualMask(V::Or(b, fold), want)) << i;
    classes.lead |= static_cast<CandidateMask>(V::Mask(lead)) << i;
    classes.trail |= static_cast<CandidateMask>(V::Mask(trail)) << i;
  }
  return classes;
}

// The character boundaries of one block counted from the start of the run,
// by the lead-byte parity of char_boundary.cpp done for all positions at
// once. P, the lead bytes at an even distance from the start of their run of
// lead bytes, are the ones that begin a pair when a trail byte follows; a
// position is no boundary exactly when the byte before it is in P and it is
// a trail byte itself. Runs that begin at an even bit are found by adding
// their start bits to the lead mask (the carry clears each such run); a run
// that comes in from the block before is even when the byte before the
// block was no pair start. Carries to the next block: whether the block's
// last byte is a lead byte and whether it is in P.
struct ParityCarry {
  CandidateMask lastLead;       // 1 when the byte before the block is a lead byte
  CandidateMask lastPairStart;  // 1 when it begins a pair (if a trail byte follows)
};

constexpr CandidateMask kEvenBits = static_cast<CandidateMask>(0x5555555555555555ull);

inline CandidateMask BoundaryMask(const BlockClasses& classes, ParityCarry* carry) {
  const CandidateMask lead = classes.lead;
  const CandidateMask starts = lead & ~((lead << 1) | carry->lastLead);
  const CandidateMask evenStarts = (starts & kEvenBits) | (lead & 1 & ~carry->lastPairStart);
  const CandidateMask evenRuns = lead & ~(lead + evenStarts);
  const CandidateMask pairStarts = (evenRuns & kEvenBits) | (lead & ~evenRuns & ~kEvenBits);
  const CandidateMask afterPairStart = (pairStarts << 1) | carry->lastPairStart;
  carry->lastLead = lead >> (kBlock - 1);
  carry->lastPairStart = pairStarts >> (kBlock - 1);
  return ~(afterPairStart & classes.trail);
}

// The accepted matches among the n bytes at range, counted from range, of a
// pattern of one or two bytes whose matches end on a boundary and cannot
// overlap (see CountsOnBoundaries): the positions whose first byte (and, for
// two, the next byte) match after the fold and that begin on a character
// boundary. The character count never restarts for such a pattern, so the
// boundaries from range are exact. The tail goes through a copy padded with
// 00, which is neither lead nor trail byte, its bits past the last position
// cleared.
template <typename V>
std::uint32_t CountOnBoundariesWithVectors(const PreparedSearch* s, const std::uint8_t* range,
                                           std::uint32_t n) {
  const typename V::Vec want = V::Splat(s->firstWant);
  const typename V::Vec fold = V::Splat(s->firstFold);
  const typename V::Vec secondWant = V::Splat(s->lastWant);
  const typename V::Vec secondFold = V::Splat(s->lastFold);
  const bool pair = s->m == 2;
  const std::uint32_t extra = pair ? 1 : 0;  // bytes read past the block's last position
  ParityCarry carry = {0, 0};
  std::uint32_t count = 0;
  std::uint32_t i = 0;
  for (; n - i >= kBlock + extra; i += kBlock) {
    const BlockClasses classes = ClassifyBlock<V>(range + i, want, fold);
    CandidateMask hits = classes.hits;
    if (pair) hits &= ByteMask<V>(range + i + 1, secondWant, secondFold);
    count += V::PopCount(hits & BoundaryMask(classes, &carry));
  }
  if (n - i > extra) {
    std::uint8_t copy[kBlock + 1] = {};
    std::memcpy(copy, range + i, n - i);
    const BlockClasses classes = ClassifyBlock<V>(copy, want, fold);
    CandidateMask hits = classes.hits;
    if (pair) hits &= ByteMask<V>(copy + 1, secondWant, secondFold);
    const std::uint32_t positions = n - i - extra;  // below kBlock
    hits &= (CandidateMask{1} << positions) - 1;
    count += V::PopCount(hits & BoundaryMask(classes, &carry));
  }
  return count;
}

// The k-th (k >= 1) match in the n bytes at range of a one-byte search, or
// of a search that CountsOnBoundaries when onBoundaries is set (then one or
// two bytes, each position's first and, for two, next byte matching after the
// fold, on a character boundary counted from range); n when there are fewer,
// with *found their number. The blocks are counted by their masks; only the
// block of the k-th is walked bit by bit. The tail goes through a copy padded
// with 00, as in CountOnBoundariesWithVectors.
template <typename V>
std::uint32_t LocateHitWithVectors(const PreparedSearch* s, const std::uint8_t* range,
                                   std::uint32_t n, bool onBoundaries, std::uint32_t k,
                                   std::uint32_t* found) {
  const typename V::Vec want = V::Splat(s->firstWant);
  const typename V::Vec fold = V::Splat(s->firstFold);
  const typename V::Vec secondWant = V::Splat(s->lastWant);
  const typename V::Vec secondFold = V::Splat(s->lastFold);
  const bool pair = s->m == 2;
  const std::uint32_t extra = pair ? 1 : 0;  // bytes read past the block's last position
  ParityCarry carry = {0, 0};
  std::uint32_t remaining = k;
  for (std::uint32_t i = 0; n - i > extra; i += kBlock) {
    const bool full = n - i >= kBlock + extra;
    std::uint8_t copy[kBlock + 1] = {};
    if (!full) std::memcpy(copy, range + i, n - i);
    const std::uint8_t* block = full ? range + i : copy;
    const BlockClasses classes = ClassifyBlock<V>(block, want, fold);
    CandidateMask hits = classes.hits;
    if (pair) hits &= ByteMask<V>(block + 1, secondWant, secondFold);
    if (onBoundaries) hits &= BoundaryMask(classes, &carry);
    if (!full) hits &= (CandidateMask{1} << (n - i - extra)) - 1;
    const std::uint32_t count = V::PopCount(hits);
    if (count < remaining) {
      remaining -= count;
      if (!full) break;
      continue;
    }
    for (; remaining > 1; --remaining) hits &= hits - 1;
    *found = k;
    return i +
           static_cast<std::uint32_t>(sizeof(CandidateMask) == 8
                                          ? __builtin_ctzll(static_cast<unsigned long long>(hits))
                                          : __builtin_ctz(static_cast<unsigned>(hits)));
  }
  *found = k - remaining;
  return n;
}
