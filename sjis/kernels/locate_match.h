// The k-th match by the boundary masks: whole blocks counted by their masks,
// and the match after it from the same scan.
// Included, inside the unnamed namespace of one adapter file, by
// kernels/vector_kernels.h; nothing here has external linkage.
#pragma once

#include "sjis/kernels/boundary_masks.h"
#include "sjis/kernels/mask_bits.h"

// The first match after the k-th, whose block at i (the range's last when
// tail) holds the matches after it in hits: the blocks after it while no
// match is seen, their masks carrying on from the block of the k-th; n when
// there is none.
template <typename V, bool kPair, typename Matches>
[[gnu::always_inline]] inline std::uint32_t MatchAfter(Matches* matches, const std::uint8_t* range,
                                                       std::uint32_t n, std::uint32_t i,
                                                       CountMask<V> hits, bool tail) {
  constexpr std::uint32_t extra = kExtra<kPair>;
  while (hits == 0 && !tail) {
    i += kCountBlock<V>;
    if (n - i < kCountBlock<V> + extra) {
      if (n - i <= extra) break;
      hits = matches->OfTail(range + i, n - i);
      tail = true;
    } else {
      hits = matches->Of(range + i);
    }
  }
  return hits != 0 ? i + LowestBitOfMask(hits) : n;
}

// The blocks a locate counts before it tests how many it has passed.
constexpr std::uint32_t kLocateGroupBlocks = 4;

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
  // Whole groups of blocks before the k-th's are counted as CountBlockMatches
  // counts, with no test of each block's count; the group that holds the
  // k-th is read again block by block from the carry it began with.
  constexpr std::uint32_t kGroup = kLocateGroupBlocks * kCountBlock<V>;
  while (n - i >= kGroup + extra) {
    const auto carry = matches.carry;
    std::uint32_t count = 0;
    for (std::uint32_t b = 0; b < kGroup; b += kCountBlock<V>) {
      count += PopCountOfCount<V>(matches.Of(range + i + b));
    }
    if (count >= remaining) {
      matches.carry = carry;
      break;
    }
    remaining -= count;
    i += kGroup;
  }
  CountMask<V> hits = 0;
  bool tail = false;  // the block of the k-th is the range's last
  for (;; i += kCountBlock<V>) {
    if (n - i < kCountBlock<V> + extra) {
      if (n - i <= extra) {
        *found = k - remaining;
        return n;
      }
      hits = matches.OfTail(range + i, n - i);
      const std::uint32_t count = PopCountOfCount<V>(hits);
      if (count < remaining) {
        *found = k - remaining + count;
        return n;
      }
      tail = true;
      break;
    }
    hits = matches.Of(range + i);
    const std::uint32_t count = PopCountOfCount<V>(hits);
    if (count >= remaining) break;
    remaining -= count;
  }
  for (; remaining > 1; --remaining) hits &= hits - 1;
  *found = k;
  const std::uint32_t at = i + LowestBitOfMask(hits);
  *following = MatchAfter<V, kPair>(&matches, range, n, i, hits & (hits - 1), tail);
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
