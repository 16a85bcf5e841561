// The block walk: candidate blocks verified by one compare of all the
// pattern's bytes, or of each byte at every position of a block, kept on
// character boundaries and without overlap; and its count and its skip,
// which take stretches where candidates are frequent block by block without
// a branch.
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

// The block mask of a block's lanes, V::kWidth to a part.
template <typename V>
[[gnu::always_inline]] inline CandidateMask MaskOfParts(
    const typename V::Vec (&parts)[kBlock / V::kWidth]) {
  CandidateMask mask = 0;
  for (std::uint32_t k = 0; k < kBlock / V::kWidth; ++k) {
    mask |= static_cast<CandidateMask>(V::Mask(parts[k])) << (k * V::kWidth);
  }
  return mask;
}

// The most middle bytes a dense stretch compares (see DenseBlocks).
constexpr std::uint32_t kShiftedMiddleBytes = 8;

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

// Whether the byte at base (inside the range) is the second byte of a pair,
// counted from the walk's origin, as the carry into base's block: the
// walk's own when it stopped there; else the run of lead bytes just before
// base is counted back, never past where the parity is known, which then
// moves to base, so that over a whole walk no byte is counted back twice.
template <typename V>
[[gnu::always_inline]] inline CandidateMask CarryInto(BlockWalk* w, const std::uint8_t* range,
                                                      std::uint32_t base) {
  if (w->parityEnd == base) return w->secondAtParityEnd;
  const std::uint32_t run = base >= kBlock ? LeadRunInBlockBefore<V>(range, w->parityEnd, base)
                                           : LeadRunBefore<V>(range, w->parityEnd, base);
  // The run's first byte begins a pair unless it ends one begun before
  // parityEnd; the pairs alternate from there.
  const bool firstBegins = !(run == base - w->parityEnd && w->secondAtParityEnd != 0);
  const CandidateMask carry = (run != 0 && firstBegins == ((run & 1) != 0)) ? 1 : 0;
  w->parityEnd = base;
  w->secondAtParityEnd = carry;
  return carry;
}

// The positions of the full block at base that are the second byte of a
// pair, counted from the walk's origin; leaves the walk's parity at the
// block's end.
template <typename V>
[[gnu::always_inline]] inline CandidateMask SecondBytesOfFullBlock(BlockWalk* w,
                                                                   const std::uint8_t* range,
                                                                   std::uint32_t base) {
  CandidateMask carry = CarryInto<V>(w, range, base);
  const CandidateMask seconds = AfterPairStarts(LeadMask<V>(range + base), &carry);
  w->parityEnd = base + kBlock;
  w->secondAtParityEnd = carry;
  return seconds;
}

// The same for the block at base whose first `positions` (all inside the
// range) are all a candidate can take: a full one, or the range's last,
// after which the parity is not needed.
template <typename V>
[[gnu::always_inline]] inline CandidateMask SecondBytesOfBlock(BlockWalk* w,
                                                               const std::uint8_t* range,
                                                               std::uint32_t base,
                                                               std::uint32_t positions) {
  if (positions == kBlock) return SecondBytesOfFullBlock<V>(w, range, base);
  CandidateMask carry = CarryInto<V>(w, range, base);
  CandidateMask lead = 0;
  if (positions >= V::kWidth) {
    lead = LeadMask<V>(range + base, positions);
  } else {
    std::uint8_t copy[V::kWidth] = {};
    std::memcpy(copy, range + base, positions);
    lead = LeadMask<V>(copy, V::kWidth);
  }
  return AfterPairStarts(lead, &carry);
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
  CandidateMask found = m <= 2 ? candidates : VerifiedCandidates<V>(s, range, n, base, candidates);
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

// A count in dense stretches: every full block verified and counted
// whether it holds a candidate or not, with no branch on the text. Where
// candidates are frequent this beats looking for the blocks that hold one,
// whose every find costs a mispredicted branch; where they are rare it
// costs far more. So the count goes in stretches of kStretchBlocks blocks
// and takes the next stretch dense when at least one block in kDenseShare
// of this one held a candidate.
constexpr std::uint32_t kStretchBlocks = 64;
constexpr std::uint32_t kDenseShare = 8;

// The dense stretches' middle bytes, splat once per count: the compares
// then read them from memory instead of splatting them in every block, and
// skip the fold when no middle byte has one (kMiddleFolded false).
template <typename V, bool kFolded, bool kMiddleFolded>
struct DenseBlocks {
  const CandidateBlocks<V, kFolded>& blocks;
  std::uint32_t through;  // middle bytes 1..through, at most kShiftedMiddleBytes
  typename V::Vec want[kShiftedMiddleBytes];
  typename V::Vec fold[kShiftedMiddleBytes];

  DenseBlocks(const PreparedSearch* s, const CandidateBlocks<V, kFolded>& candidateBlocks,
              std::uint32_t middle)
      : blocks(candidateBlocks), through(middle) {
    for (std::uint32_t j = 0; j < through; ++j) {
      want[j] = V::Splat(s->verifyWant[j + 1]);
      fold[j] = V::Splat(s->verifyFold[j + 1]);
    }
  }

  // The verified candidates of the full block at base, before the parity,
  // and in *held whether it held a candidate of the first and last bytes:
  // each middle byte compared at every position of the block at once, by
  // loads shifted by its offset, so that no branch depends on the text. The
  // loads end at range[base + kBlock - 1 + through], inside the range for a
  // full block, whose last position has m - 1 > through bytes after it.
  [[gnu::always_inline]] CandidateMask Verified(std::uint32_t base, bool* held) const {
    constexpr std::uint32_t kParts = kBlock / V::kWidth;
    const std::uint8_t* p = blocks.range + base;
    typename V::Vec agree[kParts];
    typename V::Vec any = V::Zero();
    for (std::uint32_t k = 0; k < kParts; ++k) {
      agree[k] = blocks.At(p + k * V::kWidth, blocks.lastBytes + base + k * V::kWidth);
      any = V::Or(any, agree[k]);
    }
    *held = V::Any(any);
    for (std::uint32_t j = 0; j < through; ++j) {
      for (std::uint32_t k = 0; k < kParts; ++k) {
        typename V::Vec bytes = V::Load(p + k * V::kWidth + j + 1);
        if constexpr (kMiddleFolded) bytes = V::Or(bytes, fold[j]);
        agree[k] = V::And(agree[k], V::Equal(bytes, want[j]));
      }
    }
    return MaskOfParts<V>(agree);
  }
};

// What a walk in stretches does with each block's matches: counts them
// all (a count), or stops after the block in which they reach a limit (a
// skip), keeping the last block that held any.
struct CountAll {
  static constexpr bool kStops = false;
  std::uint32_t count = 0;

  // True when the walk is to stop after this block.
  [[gnu::always_inline]] bool Take(std::uint32_t, CandidateMask, std::uint32_t matches) {
    count += matches;
    return false;
  }
};

struct CountToLimit {
  static constexpr bool kStops = true;
  std::uint32_t count;
  std::uint32_t limit;     // at least 1
  std::uint32_t lastBase;  // the last block that held matches, once count != 0
  CandidateMask lastMatches;

  // Without a branch on whether the block held any: in a dense stretch
  // about one block in eight does.
  [[gnu::always_inline]] bool Take(std::uint32_t base, CandidateMask found, std::uint32_t matches) {
    count += matches;
    lastBase = found != 0 ? base : lastBase;
    lastMatches = found != 0 ? found : lastMatches;
    return count >= limit;
  }
};

// The dense stretch from *from: up to kStretchBlocks full blocks (each
// last position at most last), their matches given to the tally, and no
// further once it says stop (then *stopped is set). Gives the blocks that
// held a candidate; *from ends after the blocks done.
template <typename V, bool kFolded, bool kMiddleFolded, typename Tally>
std::uint32_t WalkDenseStretch(const DenseBlocks<V, kFolded, kMiddleFolded>& dense, BlockWalk* w,
                               bool parity, std::uint32_t last, std::uint32_t* from, Tally* tally,
                               bool* stopped) {
  const std::uint8_t* range = dense.blocks.range;
  std::uint32_t held = 0;
  std::uint32_t base = *from;
  // The full blocks from base on (a full block's last position is at most
  // last), no more than a stretch.
  const std::uint32_t full = base <= last ? (last - base + 1) / kBlock : 0;
  const std::uint32_t blocks = full < kStretchBlocks ? full : kStretchBlocks;
  // The parity's carry stays in a general register through the stretch,
  // off the chain of each block's arithmetic (see SecondBytes): kept in the
  // walk, each block's carry would wait for the store of the one before.
  const bool carried = parity && base <= last;
  CandidateMask carry = carried ? CarryInto<V>(w, range, base) : 0;
  Tally local = *tally;
  for (std::uint32_t done = 0; done < blocks; ++done) {
    bool candidates = false;
    CandidateMask found = dense.Verified(base, &candidates);
    if (parity) found &= ~SecondBytes(Opaque(LeadMask<V>(range + base)), &carry);
    held += candidates ? 1 : 0;
    const bool stop = local.Take(base, found, V::PopCount(found));
    base += kBlock;
    if constexpr (Tally::kStops) {
      if (stop) {
        *stopped = true;
        break;
      }
    }
  }
  if (carried) {
    w->parityEnd = base;
    w->secondAtParityEnd = carry;
  }
  *tally = local;
  w->next = base;
  *from = base;
  return held;
}

// A pattern whose matches cannot overlap has every accepted candidate of a
// block as a match: the blocks' matches are taken as they come, with no
// branch on how many a block holds, and the walk never waits for the end of
// a match (none can begin before it). The stretches go dense (see
// kStretchBlocks) when the pattern's middle bytes all fit the shifted
// compares. Gives true when the tally stopped the walk, which then stands
// past that block (its allowed place not moved); else the walk is finished.
template <typename V, bool kFolded, bool kMiddleFolded, typename Tally>
bool WalkInStretches(const PreparedSearch* s, const CandidateBlocks<V, kFolded>& blocks,
                     BlockWalk* w, bool mayGoDense, Tally* tally) {
  const std::uint32_t n = blocks.n;
  const std::uint32_t last = blocks.last;  // m <= n
  const bool parity = s->boundaries && CanTrail(s->firstWant);
  const DenseBlocks<V, kFolded, kMiddleFolded> dense(s, blocks,
                                                     mayGoDense && s->m > 2 ? s->m - 2 : 0);
  bool goDense = false;
  bool stopped = false;
  std::uint32_t from = w->next > w->allowed ? w->next : w->allowed;
  while (from <= last) {
    const std::uint32_t start = from;
    std::uint32_t held = 0;  // blocks of this stretch that held a candidate
    if (goDense) {
      held = WalkDenseStretch(dense, w, parity, last, &from, tally, &stopped);
      if (stopped) return true;
      // A stretch cut short by the partial block at the end leaves it to
      // the candidate blocks.
      if (from - start < kStretchBlocks * kBlock) {
        goDense = false;
        continue;
      }
    } else {
      while (from <= last && from - start < kStretchBlocks * kBlock) {
        CandidateMask candidates = 0;
        const std::uint32_t base = blocks.Next(from, &candidates);
        if (base == n) {
          from = n;
          break;
        }
        const CandidateMask found =
            WalkBlockHits<V, kFolded>(s, blocks, w, parity, base, candidates);
        ++held;
        from = w->next;
        if (tally->Take(base, found, V::PopCount(found))) return true;
      }
    }
    if (from > last) break;
    const std::uint32_t passed = (from - start) / kBlock;
    goDense = mayGoDense && passed >= kStretchBlocks && held * kDenseShare >= passed;
  }
  w->next = n;
  return false;
}

// The walk's blocks, their matches given to the tally until it says stop:
// in stretches when the matches cannot overlap, else block by block.
template <typename V, bool kFolded, typename Tally>
void WalkBlocksInto(const PreparedSearch* s, BlockWalk* w, const std::uint8_t* range,
                    std::uint32_t n, Tally* tally) {
  const CandidateBlocks<V, kFolded> blocks = WalkCandidates<V, kFolded>(s, range, n);
  if (s->overlaps) {
    CandidateMask matches = 0;
    for (;;) {
      const std::uint32_t base = NextWalkBlock<V, kFolded>(s, blocks, w, &matches);
      if (base == n || tally->Take(base, matches, V::PopCount(matches))) return;
    }
  }
  const std::uint32_t m = s->m;
  const bool mayGoDense = m >= 2 && m - 2 <= kShiftedMiddleBytes;
  std::uint8_t middleFolds = 0;
  for (std::uint32_t j = 1; j + 1 < m && mayGoDense; ++j) middleFolds |= s->verifyFold[j];
  const bool stopped = middleFolds != 0
                           ? WalkInStretches<V, kFolded, true>(s, blocks, w, mayGoDense, tally)
                           : WalkInStretches<V, kFolded, false>(s, blocks, w, mayGoDense, tally);
  // Stopped after a block of matches, the walk moves its allowed place past
  // the last of them, as NextWalkBlock does.
  if constexpr (Tally::kStops) {
    if (stopped) w->allowed = tally->lastBase + HighestBitOf(tally->lastMatches) + m;
  }
}

template <typename V>
std::uint32_t CountWalkMatchesWithVectors(const PreparedSearch* s, BlockWalk* w,
                                          const std::uint8_t* range, std::uint32_t n) {
  if (n < s->m) return 0;
  CountAll tally;
  if (WalkFolded(s)) {
    WalkBlocksInto<V, true>(s, w, range, n, &tally);
  } else {
    WalkBlocksInto<V, false>(s, w, range, n, &tally);
  }
  return tally.count;
}

// The walk's matches up to the block that holds the k-th (see
// SkipWalkMatches in block_walk.h).
template <typename V>
std::uint32_t SkipWalkMatchesWithVectors(const PreparedSearch* s, BlockWalk* w,
                                         const std::uint8_t* range, std::uint32_t n,
                                         std::uint32_t k, std::uint32_t* base,
                                         CandidateMask* matches) {
  if (n < s->m) return 0;
  CountToLimit tally{0, k, 0, 0};
  if (WalkFolded(s)) {
    WalkBlocksInto<V, true>(s, w, range, n, &tally);
  } else {
    WalkBlocksInto<V, false>(s, w, range, n, &tally);
  }
  if (tally.count != 0) {
    *base = tally.lastBase;
    *matches = tally.lastMatches;
  }
  return tally.count;
}
