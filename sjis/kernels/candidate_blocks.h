// Candidate blocks: the positions whose bytes under the pattern's first and
// last byte match, a block at a time.
// Included, inside the unnamed namespace of one adapter file, by
// kernels/vector_kernels.h; nothing here has external linkage.
#pragma once

#include "sjis/kernels/mask_bits.h"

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

  // The candidates of the fewer than kBlock positions from j to last.
  CandidateMask TailMask(std::uint32_t j, std::uint32_t positions) const {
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
    return candidates;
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
      const CandidateMask candidates = TailMask(j, positions);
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
