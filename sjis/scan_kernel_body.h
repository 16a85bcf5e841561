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

// The bits of the first count positions at p, each vector's from
// bitsOf(p + offset), reading p[0..count) only (and what bitsOf reads past
// each vector). A count below kBlock (at least V::kWidth: the short tails go
// through a copy) ends with one vector that overlaps the one before and ends
// at p[count - 1]; the bits it gives twice are the same, and the bits from
// count on stay clear.
template <typename V, typename BitsOf>
inline CandidateMask GatherMask(const std::uint8_t* p, std::uint32_t count, BitsOf bitsOf) {
  CandidateMask mask = 0;
  std::uint32_t i = 0;
  for (; i + V::kWidth <= count; i += V::kWidth) {
    mask |= static_cast<CandidateMask>(bitsOf(p + i)) << i;
  }
  if (i < count) {
    const std::uint32_t at = count - V::kWidth;
    mask |= static_cast<CandidateMask>(bitsOf(p + at)) << at;
  }
  return mask;
}

// The candidates of the blocks from `from` on: two loads per V::kWidth
// positions give the bytes under the pattern's first and last byte, compared
// after the letter fold. Full blocks run only while the block's last-byte
// load stays inside the range (position + kBlock - 1 <= n - m); the fewer
// than kBlock positions left are loaded in place when they fill at least one
// vector (the last loads then end at range[n - m] and range[n - 1]), else from
// one padded copy each, one vector wide, whose bits past the last position
// are cleared, so nothing outside the range is ever read. Loads are unaligned: host strings
// promise no alignment.
template <typename V, bool kFolded>
struct CandidateBlocks {
  typename V::Vec firstWant;
  typename V::Vec firstFold;
  typename V::Vec lastWant;
  typename V::Vec lastFold;
  const std::uint8_t* range;
  const std::uint8_t* lastBytes;  // range + m - 1
  std::uint32_t n;
  std::uint32_t last;  // n - m, the last position

  // For the m-byte pattern (m <= n) whose first byte x matches when
  // (x | first fold) is the first want, and so for the last.
  CandidateBlocks(const std::uint8_t* source, std::uint32_t size, std::uint32_t m,
                  std::uint8_t first, std::uint8_t firstLetterFold, std::uint8_t lastByte,
                  std::uint8_t lastLetterFold)
      : firstWant(V::Splat(first)),
        firstFold(V::Splat(firstLetterFold)),
        lastWant(V::Splat(lastByte)),
        lastFold(V::Splat(lastLetterFold)),
        range(source),
        lastBytes(source + (m - 1)),
        n(size),
        last(size - m) {}

  typename V::Vec Folded(typename V::Vec bytes, typename V::Vec fold) const {
    if constexpr (kFolded) return V::Or(bytes, fold);
    return bytes;
  }

  // The candidates among the V::kWidth positions from p (first bytes) and
  // q (last bytes), one lane each.
  typename V::Vec At(const std::uint8_t* p, const std::uint8_t* q) const {
    return V::And(V::Equal(Folded(V::Load(p), firstFold), firstWant),
                  V::Equal(Folded(V::Load(q), lastFold), lastWant));
  }

  // The first count positions from j, count as for GatherMask.
  CandidateMask MaskAt(std::uint32_t j, std::uint32_t count) const {
    const std::uint8_t* p = range + j;
    const std::uint8_t* q = lastBytes + j;
    return GatherMask<V>(
        p, count, [this, p, q](const std::uint8_t* at) { return V::Mask(At(at, q + (at - p))); });
  }

  // The first block from, from + kBlock, ... (from <= last) holding a
  // candidate, with its mask, or n. A full block is tested in the vector
  // registers first, as most hold none.
  std::uint32_t Next(std::uint32_t from, CandidateMask* mask) const {
    constexpr std::uint32_t kParts = kBlock / V::kWidth;
    std::uint32_t j = from;
    for (;;) {
      const std::uint32_t positions = last - j + 1;  // at least 1
      if (positions >= kBlock) {
        typename V::Vec parts[kParts];
        typename V::Vec any = V::Zero();
        for (std::uint32_t k = 0; k < kParts; ++k) {
          parts[k] = At(range + j + k * V::kWidth, lastBytes + j + k * V::kWidth);
          any = V::Or(any, parts[k]);
        }
        if (V::Any(any)) {
          CandidateMask candidates = 0;
          for (std::uint32_t k = 0; k < kParts; ++k) {
            candidates |= static_cast<CandidateMask>(V::Mask(parts[k])) << (k * V::kWidth);
          }
          *mask = candidates;
          return j;
        }
        if (positions == kBlock) break;
        j += kBlock;
        continue;
      }
      CandidateMask candidates = 0;
      if (positions >= V::kWidth) {
        // The last loads under the pattern's first and last byte end at
        // range[last] and range[n - 1].
        candidates = MaskAt(j, positions);
      } else {
        // Fewer positions than one vector: one vector of each copy.
        std::uint8_t firstCopy[V::kWidth] = {};
        std::uint8_t lastCopy[V::kWidth] = {};
        std::memcpy(firstCopy, range + j, positions);
        std::memcpy(lastCopy, lastBytes + j, positions);
        candidates = static_cast<CandidateMask>(V::Mask(At(firstCopy, lastCopy))) &
                     ((CandidateMask{1} << positions) - 1);
      }
      if (candidates != 0) {
        *mask = candidates;
        return j;
      }
      break;
    }
    *mask = 0;
    return n;
  }
};

template <typename V>
std::uint32_t NextCandidateBlockWithVectors(const PreparedSearch* s, const std::uint8_t* range,
                                            std::uint32_t n, std::uint32_t from,
                                            CandidateMask* mask) {
  if (s->folded) {
    return CandidateBlocks<V, true>(range, n, s->m, s->firstWant, s->firstFold, s->lastWant,
                                    s->lastFold)
        .Next(from, mask);
  }
  return CandidateBlocks<V, false>(range, n, s->m, s->firstWant, 0, s->lastWant, 0)
      .Next(from, mask);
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
// byte is (b xor 0x20) in A1..DC, which adding A3 (wrapping) moves to 44..7F,
// the only values above 43 as a signed compare.
template <typename V>
inline std::uint32_t LeadBits(const std::uint8_t* p) {
  const typename V::Vec moved = V::Add(V::Xor(V::Load(p), V::Splat(0x20)), V::Splat(0xA3));
  return V::Mask(V::Greater(moved, V::Splat(0x43)));
}

// The lead bytes of the first count positions at p, count as for GatherMask.
template <typename V>
inline CandidateMask LeadMask(const std::uint8_t* p, std::uint32_t count = kBlock) {
  return GatherMask<V>(p, count, [](const std::uint8_t* q) { return LeadBits<V>(q); });
}

// The positions of one block that follow the first byte of a pair, counted
// from the start of the run, by the lead-byte parity of char_boundary.cpp
// done for all positions at once. In a run of lead bytes the first begins a
// pair, the second ends it, and so on; the byte after a run of odd length
// ends the pair its last lead byte begins (when it is a trail byte: the
// caller asks only at trail bytes). carry is 1 when the block's first byte is
// such a second byte, of a pair begun by the byte before the block, and is
// left so for the next block.
//
// The lead bytes that may begin a pair are those that are not a second byte
// already. Subtracting each run of them from its own bits shifted up by one,
// with every odd bit set, and flipping the odd bits back leaves the pair
// starts of every run together with the byte after each run of odd length
// (a run that starts at an odd bit comes out right because the odd bits were
// set); the second bytes are those ends and the lead bytes that begin no
// pair, the bits flipped by the lead bytes and the carry.
//
// Worked on eight positions, bit 0 first, for {81 81 81 40 41 81 40 2C}
// with no carry in (pairs at 0-1, 2-3 and 5-6):
//   lead = mayBegin               1 1 1 0 0 1 0 0
//   (mayBegin << 1) | oddBits     0 1 1 1 0 1 1 1
//   ... - mayBegin                1 1 1 0 0 0 1 1   (the borrow runs up each run)
//   ... ^ oddBits = startsAndEnds 1 0 1 1 0 1 1 0   (starts 0, 2, 5; ends 3, 6)
//   startsAndEnds ^ lead          0 1 0 1 0 0 1 0   the second bytes: 1, 3 and 6
constexpr CandidateMask kEvenBits = static_cast<CandidateMask>(0x5555555555555555ull);

inline CandidateMask AfterPairStarts(CandidateMask lead, CandidateMask* carry) {
  const CandidateMask oddBits = ~kEvenBits;
  const CandidateMask mayBegin = lead & ~*carry;
  const CandidateMask startsAndEnds = (((mayBegin << 1) | oddBits) - mayBegin) ^ oddBits;
  const CandidateMask seconds = startsAndEnds ^ (lead | *carry);
  *carry = (startsAndEnds & lead) >> (kBlock - 1);
  return seconds;
}
// 40..7E or 80..FC, as TrailByte in byte_rules.h; kept here so that no
// function with external linkage is compiled for the kernel's instruction
// set.
constexpr bool CanTrail(std::uint8_t b) {
  return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC);
}

// 81..9F or E0..FC, as LeadByte in byte_rules.h, for the same reason.
constexpr bool LeadByteOf(std::uint8_t b) {
  return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

// The matches of one block of a pattern of one or two bytes (kPair) that the
// boundary masks serve (see scan_path.cpp), or of any one-byte exact pattern in mode 0 (no
// boundary test): the positions whose first byte (and, for two, the next
// byte) match, after the letter fold when kFolded, and, when kBoundaries,
// begin on a character boundary counted from the start of the run.
//
// A hit is no boundary exactly when it follows a pair start and its byte is
// a trail byte. Every byte a hit can begin with is the pattern's first byte
// in one of its cases, and both cases of a letter are trail bytes, so either
// every hit's byte is a trail byte (then only the pair starts matter) or none
// is (then every hit is a boundary): the trail-byte mask is never needed,
// and without a possible trail byte the lead bytes neither.
//
// A one-byte pattern that is a lead byte restarts the count of characters
// right after each of its hits, accepted or not, so a run of lead bytes
// before a hit is counted back only as far as the hit before: its hits are
// taken out of the lead bytes, which ends the runs there.
template <typename V, bool kPair, bool kBoundaries, bool kFolded>
struct BlockMatches {
  typename V::Vec want;
  typename V::Vec fold;
  typename V::Vec secondWant;
  typename V::Vec secondFold;
  bool parity;          // kBoundaries and the first byte can trail
  bool hitsEndRuns;     // a one-byte lead-byte pattern
  CandidateMask carry;  // from the block before, see AfterPairStarts

  explicit BlockMatches(const PreparedSearch* s)
      : want(V::Splat(s->firstWant)),
        fold(V::Splat(s->firstFold)),
        secondWant(V::Splat(s->lastWant)),
        secondFold(V::Splat(s->lastFold)),
        parity(kBoundaries && CanTrail(s->firstWant)),
        hitsEndRuns(!kPair && LeadByteOf(s->firstWant)),
        carry(0) {}

  typename V::Vec Folded(typename V::Vec bytes, typename V::Vec letterFold) const {
    if constexpr (kFolded) return V::Or(bytes, letterFold);
    return bytes;
  }

  // The hits among the V::kWidth positions at q, with q[V::kWidth] read too
  // when kPair.
  std::uint32_t HitBits(const std::uint8_t* q) const {
    typename V::Vec hits = V::Equal(Folded(V::Load(q), fold), want);
    if constexpr (kPair)
      hits = V::And(hits, V::Equal(Folded(V::Load(q + 1), secondFold), secondWant));
    return V::Mask(hits);
  }

  // The first count positions at p (count as for GatherMask), whose bytes
  // p[0..count) are readable, and p[count] too when kPair.
  CandidateMask Of(const std::uint8_t* p, std::uint32_t count = kBlock) {
    CandidateMask hits =
        GatherMask<V>(p, count, [this](const std::uint8_t* q) { return HitBits(q); });
    if (parity) {
      CandidateMask lead = LeadMask<V>(p, count);
      if (hitsEndRuns) lead &= ~hits;
      hits &= ~AfterPairStarts(lead, &carry);
    }
    return hits;
  }

  // The fewer than kBlock positions at p before its last extra bytes, which
  // end at p[size - 1]: in place when they fill a vector, else from a copy
  // padded with 00, which is neither lead nor trail byte.
  CandidateMask OfTail(const std::uint8_t* p, std::uint32_t size) {
    const std::uint32_t positions = size - (kPair ? 1 : 0);
    if (positions >= V::kWidth) return Of(p, positions);
    // Fewer positions than one vector: one vector of the copy (and its
    // extra byte).
    std::uint8_t copy[V::kWidth + 1] = {};
    std::memcpy(copy, p, size);
    return Of(copy, V::kWidth) & ((CandidateMask{1} << positions) - 1);
  }
};

// The bytes read past a block's last position.
template <bool kPair>
constexpr std::uint32_t kExtra = kPair ? 1 : 0;

// The matches (see BlockMatches) among the n bytes at range, counted from
// range: the boundaries that BlockMatches counts from range are the ones
// the scan would find. The tail is read by OfTail.
template <typename V, bool kPair, bool kBoundaries, bool kFolded>
std::uint32_t CountBlockMatches(const PreparedSearch* s, const std::uint8_t* range,
                                std::uint32_t n) {
  constexpr std::uint32_t extra = kExtra<kPair>;
  BlockMatches<V, kPair, kBoundaries, kFolded> matches(s);
  std::uint32_t count = 0;
  std::uint32_t i = 0;
  for (; n - i >= kBlock + extra; i += kBlock) count += V::PopCount(matches.Of(range + i));
  if (n - i > extra) count += V::PopCount(matches.OfTail(range + i, n - i));
  return count;
}

// The accepted matches among the n bytes at range, counted from range, of a
// search the boundary masks serve: the modes 1..4 count of a one- or two-byte
// pattern.
template <typename V>
std::uint32_t CountOnBoundariesWithVectors(const PreparedSearch* s, const std::uint8_t* range,
                                           std::uint32_t n) {
  if (s->m == 2) {
    return s->folded ? CountBlockMatches<V, true, true, true>(s, range, n)
                     : CountBlockMatches<V, true, true, false>(s, range, n);
  }
  return s->folded ? CountBlockMatches<V, false, true, true>(s, range, n)
                   : CountBlockMatches<V, false, true, false>(s, range, n);
}

constexpr std::uint32_t LowestBitOf(CandidateMask mask) {
  return static_cast<std::uint32_t>(sizeof(CandidateMask) == 8
                                        ? __builtin_ctzll(static_cast<unsigned long long>(mask))
                                        : __builtin_ctz(static_cast<unsigned>(mask)));
}

// The k-th (k >= 1) match (see BlockMatches) among the n bytes at range,
// counted from range; n when there are fewer, with *found their number. The
// blocks are counted by their masks; only the block of the k-th is walked bit
// by bit. The tail is read as in CountBlockMatches. When there are k, the
// same scan goes on to the match after the k-th: *following, or n.
template <typename V, bool kPair, bool kBoundaries, bool kFolded>
std::uint32_t LocateBlockMatch(const PreparedSearch* s, const std::uint8_t* range, std::uint32_t n,
                               std::uint32_t k, std::uint32_t* found, std::uint32_t* following) {
  constexpr std::uint32_t extra = kExtra<kPair>;
  BlockMatches<V, kPair, kBoundaries, kFolded> matches(s);
  std::uint32_t remaining = k;
  std::uint32_t i = 0;
  CandidateMask hits = 0;
  bool tail = false;  // the block of the k-th is the range's last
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
      tail = true;
      break;
    }
    hits = matches.Of(range + i);
    const std::uint32_t count = V::PopCount(hits);
    if (count >= remaining) break;
    remaining -= count;
  }
  for (; remaining > 1; --remaining) hits &= hits - 1;
  *found = k;
  const std::uint32_t at = i + LowestBitOf(hits);
  hits &= hits - 1;
  // The blocks after it, while no match is seen; their masks carry on from
  // the block of the k-th.
  while (hits == 0 && !tail) {
    i += kBlock;
    if (n - i < kBlock + extra) {
      if (n - i <= extra) break;
      hits = matches.OfTail(range + i, n - i);
      tail = true;
    } else {
      hits = matches.Of(range + i);
    }
  }
  *following = hits != 0 ? i + LowestBitOf(hits) : n;
  return at;
}

// The k-th (k >= 1) match among the n bytes at range of a one-byte exact
// search (onBoundaries false: mode 0) or of a search the boundary masks
// serve (onBoundaries true: modes 1..4), counted from range, and the match
// after it; see LocatePreparedHit.
template <typename V>
std::uint32_t LocateHitWithVectors(const PreparedSearch* s, const std::uint8_t* range,
                                   std::uint32_t n, bool onBoundaries, std::uint32_t k,
                                   std::uint32_t* found, std::uint32_t* following) {
  if (!onBoundaries) {
    return LocateBlockMatch<V, false, false, false>(s, range, n, k, found, following);
  }
  if (s->m == 2) {
    return s->folded ? LocateBlockMatch<V, true, true, true>(s, range, n, k, found, following)
                     : LocateBlockMatch<V, true, true, false>(s, range, n, k, found, following);
  }
  return s->folded ? LocateBlockMatch<V, false, true, true>(s, range, n, k, found, following)
                   : LocateBlockMatch<V, false, true, false>(s, range, n, k, found, following);
}

// The block walk: the candidates of NextCandidateBlockWithVectors, each
// verified by one compare of all its bytes, then kept on boundaries and
// without overlap.

// The candidates (bit i: the one at base + i) whose m bytes, or'ed with the
// verification fold, are the wanted ones. A candidate with fewer than a
// vector of bytes left in the range is compared byte by byte.
template <typename V>
[[gnu::always_inline]] inline CandidateMask VerifiedCandidates(const PreparedSearch* s,
                                                               const std::uint8_t* range,
                                                               std::uint32_t n, std::uint32_t base,
                                                               CandidateMask candidates) {
  const std::uint32_t m = s->m;
  const typename V::Vec want = V::Load(s->verifyWant);
  const typename V::Vec fold = V::Load(s->verifyFold);
  const std::uint32_t all = m >= 32 ? 0xFFFFFFFFu : (1u << m) - 1;
  CandidateMask verified = 0;
  for (; candidates != 0; candidates &= candidates - 1) {
    const std::uint32_t i = LowestBitOf(candidates);
    const std::uint8_t* p = range + base + i;
    bool same = true;
    if (n - (base + i) >= V::kWidth) {
      same = (V::EqualMask(V::Or(V::Load(p), fold), want) & all) == all;
    } else {
      for (std::uint32_t j = 0; j < m && same; ++j) {
        same = (p[j] | s->verifyFold[j]) == s->verifyWant[j];
      }
    }
    verified |= static_cast<CandidateMask>(same) << i;
  }
  return verified;
}

constexpr std::uint32_t HighestBitOf(CandidateMask mask) {
  return kBlock - 1 -
         static_cast<std::uint32_t>(sizeof(CandidateMask) == 8
                                        ? __builtin_clzll(static_cast<unsigned long long>(mask))
                                        : __builtin_clz(static_cast<unsigned>(mask)));
}

// The length of the run of lead bytes that ends right before end, counted
// back no further than begin: a block of lead bytes at a time while a whole
// block lies between, then byte by byte.
template <typename V>
std::uint32_t LeadRunBefore(const std::uint8_t* range, std::uint32_t begin, std::uint32_t end) {
  // Most bytes are no lead byte: then there is no run at all.
  if (end == begin || !LeadByteOf(range[end - 1])) return 0;
  std::uint32_t at = end;
  while (at - begin >= kBlock) {
    const CandidateMask notLead = ~LeadMask<V>(range + (at - kBlock));
    if (notLead != 0) return end - at + (kBlock - 1 - HighestBitOf(notLead));
    at -= kBlock;
  }
  while (at > begin && LeadByteOf(range[at - 1])) --at;
  return end - at;
}

// The positions of the block at base (its first `positions`, all inside the
// range) that are the second byte of a pair, counted from the walk's origin.
// The parity at base is the walk's own when it stopped there; else the run
// of lead bytes just before base is counted back, never past where the
// parity is known, which then moves to base, so that over a whole walk no
// byte is counted back twice. Leaves the walk's parity at the end of a full
// block.
template <typename V>
[[gnu::always_inline]] inline CandidateMask SecondBytesOfBlock(BlockWalk* w,
                                                               const std::uint8_t* range,
                                                               std::uint32_t base,
                                                               std::uint32_t positions) {
  CandidateMask carry = w->secondAtParityEnd;
  if (w->parityEnd != base) {
    const std::uint32_t run = LeadRunBefore<V>(range, w->parityEnd, base);
    // The run's first byte begins a pair unless it ends one begun before
    // parityEnd; the pairs alternate from there.
    const bool firstBegins = !(run == base - w->parityEnd && w->secondAtParityEnd != 0);
    carry = (run != 0 && firstBegins == ((run & 1) != 0)) ? 1 : 0;
    w->parityEnd = base;
    w->secondAtParityEnd = carry;
  }
  CandidateMask lead = 0;
  if (positions >= V::kWidth) {
    lead = LeadMask<V>(range + base, positions);
  } else {
    std::uint8_t copy[V::kWidth] = {};
    std::memcpy(copy, range + base, positions);
    lead = LeadMask<V>(copy, V::kWidth);
  }
  const CandidateMask seconds = AfterPairStarts(lead, &carry);
  if (positions == kBlock) {
    w->parityEnd = base + kBlock;
    w->secondAtParityEnd = carry;
  }
  return seconds;
}

// The matches of the block in order, each kept only when it begins at or
// after the end of the one kept before it (the first may begin anywhere).
inline CandidateMask WithoutOverlaps(CandidateMask matches, std::uint32_t m) {
  CandidateMask kept = 0;
  std::uint32_t free = 0;
  for (; matches != 0; matches &= matches - 1) {
    const std::uint32_t i = LowestBitOf(matches);
    if (i < free) continue;
    kept |= CandidateMask{1} << i;
    free = i + m;
  }
  return kept;
}

// The candidates of a walk: the bytes under the pattern's first and last
// byte as its verification wants them (in mode 5 the last byte of a pair
// is wanted exactly, which the folded search would not).
template <typename V, bool kFolded>
CandidateBlocks<V, kFolded> WalkCandidates(const PreparedSearch* s, const std::uint8_t* range,
                                           std::uint32_t n) {
  const std::uint32_t last = s->m - 1;
  return CandidateBlocks<V, kFolded>(range, n, s->m, s->verifyWant[0], s->verifyFold[0],
                                     s->verifyWant[last], s->verifyFold[last]);
}

template <typename V, bool kFolded>
std::uint32_t NextWalkBlock(const PreparedSearch* s, const CandidateBlocks<V, kFolded>& blocks,
                            BlockWalk* w, CandidateMask* matches) {
  const std::uint8_t* range = blocks.range;
  const std::uint32_t n = blocks.n;
  const std::uint32_t m = s->m;
  const bool parity = s->boundaries && CanTrail(s->firstWant);
  for (;;) {
    const std::uint32_t from = w->next > w->allowed ? w->next : w->allowed;
    if (from >= n || n - from < m) {
      w->next = n;
      return n;
    }
    CandidateMask candidates = 0;
    const std::uint32_t base = blocks.Next(from, &candidates);
    if (base == n) {
      w->next = n;
      return n;
    }
    const std::uint32_t left = n - m - base + 1;  // positions from base on, at least 1
    const std::uint32_t positions = left < kBlock ? left : kBlock;
    w->next = base + positions;
    // The candidates of one or two bytes are verified already: their first
    // and last byte are all of them.
    CandidateMask found =
        m <= 2 ? candidates : VerifiedCandidates<V>(s, range, n, base, candidates);
    if (found != 0 && parity) found &= ~SecondBytesOfBlock<V>(w, range, base, positions);
    if (found == 0) continue;
    if (s->overlaps) found = WithoutOverlaps(found, m);
    w->allowed = base + HighestBitOf(found) + m;
    *matches = found;
    return base;
  }
}

constexpr bool WalkFolded(const PreparedSearch* s) {
  return (s->verifyFold[0] | s->verifyFold[s->m - 1]) != 0;
}

template <typename V>
std::uint32_t NextMatchBlockWithVectors(const PreparedSearch* s, BlockWalk* w,
                                        const std::uint8_t* range, std::uint32_t n,
                                        CandidateMask* matches) {
  if (n < s->m) return n;
  if (WalkFolded(s))
    return NextWalkBlock<V, true>(s, WalkCandidates<V, true>(s, range, n), w, matches);
  return NextWalkBlock<V, false>(s, WalkCandidates<V, false>(s, range, n), w, matches);
}

template <typename V, bool kFolded>
std::uint32_t CountWalkBlocks(const PreparedSearch* s, BlockWalk* w, const std::uint8_t* range,
                              std::uint32_t n) {
  const CandidateBlocks<V, kFolded> blocks = WalkCandidates<V, kFolded>(s, range, n);
  std::uint32_t count = 0;
  CandidateMask matches = 0;
  while (NextWalkBlock<V, kFolded>(s, blocks, w, &matches) != n) count += V::PopCount(matches);
  return count;
}

template <typename V>
std::uint32_t CountWalkMatchesWithVectors(const PreparedSearch* s, BlockWalk* w,
                                          const std::uint8_t* range, std::uint32_t n) {
  if (n < s->m) return 0;
  if (WalkFolded(s)) return CountWalkBlocks<V, true>(s, w, range, n);
  return CountWalkBlocks<V, false>(s, w, range, n);
}

// The table of one kernel family: the functions above for V.
template <typename V>
constexpr ScanKernelTable KernelTable(ScanKernel kernel) {
  return {.kernel = kernel,
          .nextHit = NextCandidateHit,
          .countByte = CountByteWithVectors<V>,
          .nextCandidateBlock = NextCandidateBlockWithVectors<V>,
          .countOnBoundaries = CountOnBoundariesWithVectors<V>,
          .locateHit = LocateHitWithVectors<V>,
          .walkWidth = V::kWidth,
          .nextMatchBlock = NextMatchBlockWithVectors<V>,
          .countWalkMatches = CountWalkMatchesWithVectors<V>};
}
