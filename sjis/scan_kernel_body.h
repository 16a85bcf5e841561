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

// Bit i set when (p[i] | fold) == want, for i in 0..count-1, reading
// p[0..count) only. A count below kBlock (at least V::kWidth: the short
// tails go through a copy) ends with one load that overlaps the one before
// and ends at p[count - 1]; the bits it gives twice are the same, and the
// bits from count on stay clear.
template <typename V>
inline CandidateMask ByteMask(const std::uint8_t* p, typename V::Vec want, typename V::Vec fold,
                              std::uint32_t count = kBlock) {
  CandidateMask mask = 0;
  std::uint32_t i = 0;
  for (; i + V::kWidth <= count; i += V::kWidth) {
    mask |= static_cast<CandidateMask>(V::EqualMask(V::Or(V::Load(p + i), fold), want)) << i;
  }
  if (i < count) {
    const std::uint32_t at = count - V::kWidth;
    mask |= static_cast<CandidateMask>(V::EqualMask(V::Or(V::Load(p + at), fold), want)) << at;
  }
  return mask;
}

// The candidates of the blocks from `from` on: two loads per V::kWidth
// positions give the bytes under the pattern's first and last byte, compared
// after the letter fold. Full blocks run only while the block's last-byte
// load stays inside the range (position + kBlock - 1 <= n - m); the fewer
// than kBlock positions left are loaded in place when they fill at least one
// vector (the last loads then end at range[n - m] and range[n - 1]), else from
// one padded copy each, whose bits past the last position are cleared, so
// nothing outside the range is ever read. Loads are unaligned: host strings
// promise no alignment.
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
    } else if (positions >= V::kWidth) {
      // The last bytes under the pattern's first and last byte end at
      // range[last] and range[n - 1].
      candidates = ByteMask<V>(range + j, firstWant, firstFold, positions) &
                   ByteMask<V>(lastBytes + j, lastWant, lastFold, positions);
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
// before it is summed) and summed by the vector sum of absolute differences.
// The fewer than one vector of bytes left are the top of the range's last
// vector when the range holds one, else a copy padded with a byte that
// differs from byte.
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
  if (i < n && n >= V::kWidth) {
    // The range's last vector, of which all but the final n - i bytes were
    // counted already: no copy, and still no byte outside the range.
    const std::uint32_t rest = n - i;  // 1..kWidth-1
    const std::uint32_t tail = V::EqualMask(V::Load(range + (n - V::kWidth)), want);
    return total + V::SumBytes(lanes) + V::PopCount(tail >> (V::kWidth - rest));
  }
  if (i < n) {
    std::uint8_t copy[V::kWidth];
    std::memset(copy, static_cast<std::uint8_t>(~byte), sizeof copy);
    std::memcpy(copy, range + i, n - i);
    lanes = V::Sub(lanes, V::Equal(V::Load(copy), want));
  }
  return total + V::SumBytes(lanes);
}

// The lead bytes of one vector. SSE2 has no unsigned byte compare: a lead
// byte is (b xor 0x20) in A1..DC as a signed compare.
template <typename V>
inline std::uint32_t LeadBits(const std::uint8_t* p) {
  const typename V::Vec shifted = V::Xor(V::Load(p), V::Splat(0x20));
  // -96 (A0): above it from A1 on; -35 (DD): below it up to DC.
  return V::Mask(V::And(V::Greater(shifted, V::Splat(0xA0)), V::Greater(V::Splat(0xDD), shifted)));
}

// The lead bytes of the first count positions at p, count as for ByteMask.
template <typename V>
inline CandidateMask LeadMask(const std::uint8_t* p, std::uint32_t count = kBlock) {
  CandidateMask mask = 0;
  std::uint32_t i = 0;
  for (; i + V::kWidth <= count; i += V::kWidth) {
    mask |= static_cast<CandidateMask>(LeadBits<V>(p + i)) << i;
  }
  if (i < count) {
    const std::uint32_t at = count - V::kWidth;
    mask |= static_cast<CandidateMask>(LeadBits<V>(p + at)) << at;
  }
  return mask;
}

// The positions of one block that follow the first byte of a pair, counted
// from the start of the run, by the lead-byte parity of char_boundary.cpp
// done for all positions at once. P, the lead bytes at an even distance from
// the start of their run of lead bytes, are the ones that begin a pair when a
// trail byte follows; a position is no boundary exactly when the byte before
// it is in P and it is a trail byte itself. Runs that begin at an even bit
// are found by adding their start bits to the lead mask (the carry clears
// each such run); a run that comes in from the block before is even when the
// byte before the block was no pair start. Carries to the next block: whether
// the block's last byte is a lead byte and whether it is in P.
struct ParityCarry {
  CandidateMask lastLead;       // 1 when the byte before the block is a lead byte
  CandidateMask lastPairStart;  // 1 when it begins a pair (if a trail byte follows)
};

constexpr CandidateMask kEvenBits = static_cast<CandidateMask>(0x5555555555555555ull);

inline CandidateMask AfterPairStarts(CandidateMask lead, ParityCarry* carry) {
  const CandidateMask starts = lead & ~((lead << 1) | carry->lastLead);
  const CandidateMask evenStarts = (starts & kEvenBits) | (lead & 1 & ~carry->lastPairStart);
  const CandidateMask evenRuns = lead & ~(lead + evenStarts);
  const CandidateMask pairStarts = (evenRuns & kEvenBits) | (lead & ~evenRuns & ~kEvenBits);
  const CandidateMask afterPairStart = (pairStarts << 1) | carry->lastPairStart;
  carry->lastLead = lead >> (kBlock - 1);
  carry->lastPairStart = pairStarts >> (kBlock - 1);
  return afterPairStart;
}

// 40..7E or 80..FC, as TrailByte in byte_rules.h; kept here so that no
// function with external linkage is compiled for the kernel's instruction
// set.
constexpr bool CanTrail(std::uint8_t b) {
  return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC);
}

// The matches of one block of a pattern of one or two bytes (kPair) whose
// matches end on a character boundary and cannot overlap (see
// CountsOnBoundaries), or of any one-byte exact pattern in mode 0 (no
// boundary test): the positions whose first byte (and, for two, the next
// byte) match after the fold and, when kBoundaries, begin on a character
// boundary counted from the start of the run.
//
// A hit is no boundary exactly when it follows a pair start and its byte is
// a trail byte. Every byte a hit can begin with is the pattern's first byte
// in one of its cases, and both cases of a letter are trail bytes, so either
// every hit's byte is a trail byte (then only the pair starts matter) or none
// is (then every hit is a boundary): the trail-byte mask is never needed,
// and without a possible trail byte the lead bytes neither.
template <typename V, bool kPair, bool kBoundaries>
struct BlockMatches {
  typename V::Vec want;
  typename V::Vec fold;
  typename V::Vec secondWant;
  typename V::Vec secondFold;
  bool parity;        // kBoundaries and the first byte can trail
  ParityCarry carry;  // from the block before

  explicit BlockMatches(const PreparedSearch* s)
      : want(V::Splat(s->firstWant)),
        fold(V::Splat(s->firstFold)),
        secondWant(V::Splat(s->lastWant)),
        secondFold(V::Splat(s->lastFold)),
        parity(kBoundaries && CanTrail(s->firstWant)),
        carry{0, 0} {}

  // The first count positions at p (count as for ByteMask), whose bytes
  // p[0..count) are readable, and p[count] too when kPair.
  CandidateMask Of(const std::uint8_t* p, std::uint32_t count = kBlock) {
    CandidateMask hits = ByteMask<V>(p, want, fold, count);
    if constexpr (kPair) hits &= ByteMask<V>(p + 1, secondWant, secondFold, count);
    if (parity) hits &= ~AfterPairStarts(LeadMask<V>(p, count), &carry);
    return hits;
  }

  // The fewer than kBlock positions at p before its last extra bytes, which
  // end at p[size - 1]: in place when they fill a vector, else from a copy
  // padded with 00, which is neither lead nor trail byte.
  CandidateMask OfTail(const std::uint8_t* p, std::uint32_t size) {
    const std::uint32_t positions = size - (kPair ? 1 : 0);
    if (positions >= V::kWidth) return Of(p, positions);
    std::uint8_t copy[kBlock + 1] = {};
    std::memcpy(copy, p, size);
    return Of(copy) & ((CandidateMask{1} << positions) - 1);
  }
};

// The bytes read past a block's last position.
template <bool kPair>
constexpr std::uint32_t kExtra = kPair ? 1 : 0;

// The matches (see BlockMatches) among the n bytes at range, counted from
// range. The character count never restarts for such a pattern, so the
// boundaries from range are exact. The tail is read by OfTail.
template <typename V, bool kPair, bool kBoundaries>
std::uint32_t CountBlockMatches(const PreparedSearch* s, const std::uint8_t* range,
                                std::uint32_t n) {
  constexpr std::uint32_t extra = kExtra<kPair>;
  BlockMatches<V, kPair, kBoundaries> matches(s);
  std::uint32_t count = 0;
  std::uint32_t i = 0;
  for (; n - i >= kBlock + extra; i += kBlock) count += V::PopCount(matches.Of(range + i));
  if (n - i > extra) count += V::PopCount(matches.OfTail(range + i, n - i));
  return count;
}

// The accepted matches among the n bytes at range, counted from range, of a
// search that CountsOnBoundaries: the modes 1..4 count of a one- or two-byte
// pattern.
template <typename V>
std::uint32_t CountOnBoundariesWithVectors(const PreparedSearch* s, const std::uint8_t* range,
                                           std::uint32_t n) {
  if (s->m == 2) return CountBlockMatches<V, true, true>(s, range, n);
  return CountBlockMatches<V, false, true>(s, range, n);
}

constexpr std::uint32_t LowestBitOf(CandidateMask mask) {
  return static_cast<std::uint32_t>(sizeof(CandidateMask) == 8
                                        ? __builtin_ctzll(static_cast<unsigned long long>(mask))
                                        : __builtin_ctz(static_cast<unsigned>(mask)));
}

// The k-th (k >= 1) match (see BlockMatches) among the n bytes at range,
// counted from range; n when there are fewer, with *found their number. The
// blocks are counted by their masks; only the block of the k-th is walked bit
// by bit. The tail is read as in CountBlockMatches.
template <typename V, bool kPair, bool kBoundaries>
std::uint32_t LocateBlockMatch(const PreparedSearch* s, const std::uint8_t* range, std::uint32_t n,
                               std::uint32_t k, std::uint32_t* found) {
  constexpr std::uint32_t extra = kExtra<kPair>;
  BlockMatches<V, kPair, kBoundaries> matches(s);
  std::uint32_t remaining = k;
  std::uint32_t i = 0;
  CandidateMask hits = 0;
  for (;; i += kBlock) {
    if (n - i < kBlock + extra) {
      if (n - i <= extra) {
        *found = k - remaining;
        return n;
      }
      hits = matches.OfTail(range + i, n - i);
      const std::uint32_t count = V::PopCount(hits);
      if (count < remaining) {
        *found = k - remaining + count;
        return n;
      }
      break;
    }
    hits = matches.Of(range + i);
    const std::uint32_t count = V::PopCount(hits);
    if (count >= remaining) break;
    remaining -= count;
  }
  for (; remaining > 1; --remaining) hits &= hits - 1;
  *found = k;
  return i + LowestBitOf(hits);
}

// The k-th (k >= 1) match among the n bytes at range of a one-byte exact
// search (onBoundaries false: mode 0) or of a search that CountsOnBoundaries
// (onBoundaries true: modes 1..4), counted from range; n when there are
// fewer, with *found their number.
template <typename V>
std::uint32_t LocateHitWithVectors(const PreparedSearch* s, const std::uint8_t* range,
                                   std::uint32_t n, bool onBoundaries, std::uint32_t k,
                                   std::uint32_t* found) {
  if (!onBoundaries) return LocateBlockMatch<V, false, false>(s, range, n, k, found);
  if (s->m == 2) return LocateBlockMatch<V, true, true>(s, range, n, k, found);
  return LocateBlockMatch<V, false, true>(s, range, n, k, found);
}
