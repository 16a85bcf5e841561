// The block walk: candidate blocks verified by one compare of all the
// pattern's bytes, kept on character boundaries and without overlap.
// Included, inside the unnamed namespace of one adapter file, by
// kernels/vector_kernels.h; nothing here has external linkage.
#pragma once

#include "sjis/kernels/boundary_masks.h"
#include "sjis/kernels/candidate_blocks.h"
#include "sjis/kernels/mask_bits.h"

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

// The candidates of the full block at p (kBlock positions, bit i: the one
// at p + i) whose middle bytes 1..through agree as well: each byte compared
// at every position of the block at once, by loads shifted by its offset,
// so that the work is the same whatever the candidates and no branch
// depends on them. The loads end at p[kBlock - 1 + through]: inside the
// range for a full block, whose last position has m - 1 > through bytes
// after it.
template <typename V>
[[gnu::always_inline]] inline CandidateMask CandidatesAgreeingTo(const PreparedSearch* s,
                                                                 const std::uint8_t* p,
                                                                 std::uint32_t through,
                                                                 CandidateMask candidates) {
  constexpr std::uint32_t kParts = kBlock / V::kWidth;
  typename V::Vec agree[kParts];
  for (std::uint32_t k = 0; k < kParts; ++k) agree[k] = V::Equal(V::Zero(), V::Zero());
  for (std::uint32_t j = 1; j <= through; ++j) {
    const typename V::Vec want = V::Splat(s->verifyWant[j]);
    const typename V::Vec fold = V::Splat(s->verifyFold[j]);
    for (std::uint32_t k = 0; k < kParts; ++k) {
      const typename V::Vec bytes = V::Or(V::Load(p + k * V::kWidth + j), fold);
      agree[k] = V::And(agree[k], V::Equal(bytes, want));
    }
  }
  CandidateMask mask = 0;
  for (std::uint32_t k = 0; k < kParts; ++k) {
    mask |= static_cast<CandidateMask>(V::Mask(agree[k])) << (k * V::kWidth);
  }
  return candidates & mask;
}

// The most middle bytes compared by shifted loads: past them each candidate
// left is compared on its own (a longer pattern's survivors are rare).
constexpr std::uint32_t kShiftedMiddleBytes = 8;

// The candidates of the block at base (its first `positions`) whose m > 2
// bytes all agree: a full block by shifted loads, the rest of a long
// pattern and a partial block candidate by candidate.
template <typename V>
[[gnu::always_inline]] inline CandidateMask VerifiedBlock(const PreparedSearch* s,
                                                          const std::uint8_t* range,
                                                          std::uint32_t n, std::uint32_t base,
                                                          std::uint32_t positions,
                                                          CandidateMask candidates) {
  if (positions != kBlock) return VerifiedCandidates<V>(s, range, n, base, candidates);
  const std::uint32_t middle = s->m - 2;
  if (middle <= kShiftedMiddleBytes)
    return CandidatesAgreeingTo<V>(s, range + base, middle, candidates);
  const CandidateMask agreeing =
      CandidatesAgreeingTo<V>(s, range + base, kShiftedMiddleBytes, candidates);
  return agreeing == 0 ? 0 : VerifiedCandidates<V>(s, range, n, base, agreeing);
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

// The same for begin < end with at least a block before end: the lead
// bytes of the block before end, those before begin taken as none, give
// the run without a branch on the bytes; only a run of a whole block with
// more before it is counted on by LeadRunBefore.
template <typename V>
[[gnu::always_inline]] inline std::uint32_t LeadRunInBlockBefore(const std::uint8_t* range,
                                                                 std::uint32_t begin,
                                                                 std::uint32_t end) {
  const std::uint32_t span = end - begin;
  CandidateMask lead = LeadMask<V>(range + (end - kBlock));
  if (span < kBlock) lead &= ~CandidateMask{0} << (kBlock - span);
  const CandidateMask notLead = ~lead;
  if (notLead != 0) return kBlock - 1 - HighestBitOf(notLead);
  return span == kBlock ? kBlock : kBlock + LeadRunBefore<V>(range, begin, end - kBlock);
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
    const std::uint32_t run = base >= kBlock ? LeadRunInBlockBefore<V>(range, w->parityEnd, base)
                                             : LeadRunBefore<V>(range, w->parityEnd, base);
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

// The accepted candidates of the block at base that blocks.Next gave, on
// boundaries but before any overlap is taken out, with the walk moved past
// the block: its bytes verified and, when the parity counts, its second
// bytes of pairs taken out, with no branch on what the block holds.
template <typename V, bool kFolded>
[[gnu::always_inline]] inline CandidateMask WalkBlockHits(const PreparedSearch* s,
                                                          const CandidateBlocks<V, kFolded>& blocks,
                                                          BlockWalk* w, bool parity,
                                                          std::uint32_t base,
                                                          CandidateMask candidates) {
  const std::uint8_t* range = blocks.range;
  const std::uint32_t n = blocks.n;
  const std::uint32_t m = s->m;
  const std::uint32_t left = n - m - base + 1;  // positions from base on, at least 1
  const std::uint32_t positions = left < kBlock ? left : kBlock;
  w->next = base + positions;
  // The candidates of one or two bytes are verified already: their first
  // and last byte are all of them.
  CandidateMask found =
      m <= 2 ? candidates : VerifiedBlock<V>(s, range, n, base, positions, candidates);
  if (parity) found &= ~SecondBytesOfBlock<V>(w, range, base, positions);
  return found;
}

template <typename V, bool kFolded>
std::uint32_t NextWalkBlock(const PreparedSearch* s, const CandidateBlocks<V, kFolded>& blocks,
                            BlockWalk* w, CandidateMask* matches) {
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
    CandidateMask found = WalkBlockHits<V, kFolded>(s, blocks, w, parity, base, candidates);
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

// A pattern whose matches cannot overlap has every accepted candidate of a
// block as a match: the blocks' matches are counted as they come, with no
// branch on how many a block holds, and the walk never waits for the end of
// a match (none can begin before it).
template <typename V, bool kFolded>
std::uint32_t CountWalkBlocks(const PreparedSearch* s, BlockWalk* w, const std::uint8_t* range,
                              std::uint32_t n) {
  const CandidateBlocks<V, kFolded> blocks = WalkCandidates<V, kFolded>(s, range, n);
  std::uint32_t count = 0;
  CandidateMask matches = 0;
  if (s->overlaps) {
    while (NextWalkBlock<V, kFolded>(s, blocks, w, &matches) != n) count += V::PopCount(matches);
    return count;
  }
  const std::uint32_t m = s->m;
  const bool parity = s->boundaries && CanTrail(s->firstWant);
  std::uint32_t from = w->next > w->allowed ? w->next : w->allowed;
  while (from < n && n - from >= m) {
    CandidateMask candidates = 0;
    const std::uint32_t base = blocks.Next(from, &candidates);
    if (base == n) break;
    count += V::PopCount(WalkBlockHits<V, kFolded>(s, blocks, w, parity, base, candidates));
    from = w->next;
  }
  w->next = n;
  return count;
}

template <typename V>
std::uint32_t CountWalkMatchesWithVectors(const PreparedSearch* s, BlockWalk* w,
                                          const std::uint8_t* range, std::uint32_t n) {
  if (n < s->m) return 0;
  if (WalkFolded(s)) return CountWalkBlocks<V, true>(s, w, range, n);
  return CountWalkBlocks<V, false>(s, w, range, n);
}
