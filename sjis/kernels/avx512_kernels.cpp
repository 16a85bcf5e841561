// The AVX-512 kernels (x86_64 only): 64-byte vectors, one vector per block of
// 64 positions, compares straight into 64-bit masks. This file alone is
// compiled for AVX-512 F and BW (and POPCNT), and it is reached only after
// the CPU said it has them beside AVX2 and the operating system saves the
// opmask and ZMM state.
//
// The generic bodies serve it, with the pieces whose vector form would cost a
// mask-to-vector round trip per compare written here in mask form: the
// candidate blocks, the match blocks, the lead-byte masks and the byte count.
// Their tails are read with masked loads, which touch no byte outside the
// lanes asked for, so nothing past the range is read and no copy is made.
#include <immintrin.h>

#include <cstdint>
#include <cstring>

#include "sjis/kernels/kernel_table.h"

namespace {

struct Avx512 {
  using Vec = __m512i;
  static constexpr std::uint32_t kWidth = 64;
  using CountMask = CandidateMask;  // the boundary counts' blocks: one vector
  static Vec Load(const std::uint8_t* p) { return _mm512_loadu_si512(p); }
  static Vec Splat(std::uint8_t b) { return _mm512_set1_epi8(static_cast<char>(b)); }
  static Vec Or(Vec a, Vec b) { return _mm512_or_si512(a, b); }
  static std::uint64_t EqualMask(Vec a, Vec b) { return _mm512_cmpeq_epi8_mask(a, b); }
  static std::uint32_t PopCount(CandidateMask mask) {
    return static_cast<std::uint32_t>(__builtin_popcountll(mask));
  }
};

// The first count (at most 64) lanes.
inline __mmask64 FirstLanes(std::uint32_t count) {
  return count >= 64 ? ~__mmask64{0} : (__mmask64{1} << count) - 1;
}

// The 64 bytes at p, or the lanes of the mask alone (the rest 0) when it
// is not full: kFull says which, so that a full block pays no mask.
template <bool kFull>
inline __m512i LoadLanes(const std::uint8_t* p, __mmask64 lanes) {
  if constexpr (kFull) return _mm512_loadu_si512(p);
  return _mm512_maskz_loadu_epi8(lanes, p);
}

// The lead bytes among the lanes of bytes (see LeadBits in
// kernels/boundary_masks.h: the same move of A1..DC to the signed values above 43).
inline __mmask64 LeadLanes(__m512i bytes, __mmask64 lanes) {
  const __m512i moved = _mm512_add_epi8(_mm512_xor_si512(bytes, _mm512_set1_epi8(0x20)),
                                        _mm512_set1_epi8(static_cast<char>(0xA3)));
  return _mm512_mask_cmpgt_epi8_mask(lanes, moved, _mm512_set1_epi8(0x43));
}

// The generic bodies, and below them the mask forms for Avx512 that take
// their place.
#include "sjis/kernels/vector_kernels.h"

// The lead bytes of the first count positions at p, reading p[0..count)
// only: any count from 1 to kBlock.
template <>
inline CandidateMask LeadMask<Avx512>(const std::uint8_t* p, std::uint32_t count) {
  if (count >= kBlock) return LeadLanes(LoadLanes<true>(p, 0), ~__mmask64{0});
  const __mmask64 lanes = FirstLanes(count);
  return LeadLanes(LoadLanes<false>(p, lanes), lanes);
}

// The candidates of the blocks from `from` on, as kernels/candidate_blocks.h's CandidateBlocks
// gives them: one block a vector, the last one (fewer than kBlock
// positions) by masked loads.
template <bool kFolded>
struct CandidateBlocks<Avx512, kFolded> {
  __m512i firstWant;
  __m512i firstFold;
  __m512i lastWant;
  __m512i lastFold;
  const std::uint8_t* range;
  const std::uint8_t* lastBytes;  // range + m - 1
  std::uint32_t n;
  std::uint32_t last;  // n - m, the last position

  CandidateBlocks(const std::uint8_t* source, std::uint32_t size, std::uint32_t m,
                  std::uint8_t first, std::uint8_t firstLetterFold, std::uint8_t lastByte,
                  std::uint8_t lastLetterFold)
      : firstWant(Avx512::Splat(first)),
        firstFold(Avx512::Splat(firstLetterFold)),
        lastWant(Avx512::Splat(lastByte)),
        lastFold(Avx512::Splat(lastLetterFold)),
        range(source),
        lastBytes(source + (m - 1)),
        n(size),
        last(size - m) {}

  __m512i Folded(__m512i bytes, __m512i fold) const {
    if constexpr (kFolded) return _mm512_or_si512(bytes, fold);
    return bytes;
  }

  // The candidates among the lanes of the block at j.
  template <bool kFull>
  CandidateMask At(std::uint32_t j, __mmask64 lanes) const {
    const __mmask64 firsts = _mm512_mask_cmpeq_epi8_mask(
        lanes, Folded(LoadLanes<kFull>(range + j, lanes), firstFold), firstWant);
    return _mm512_mask_cmpeq_epi8_mask(
        firsts, Folded(LoadLanes<kFull>(lastBytes + j, lanes), lastFold), lastWant);
  }

  std::uint32_t Next(std::uint32_t from, CandidateMask* mask) const {
    std::uint32_t j = from;
    for (;;) {
      const std::uint32_t positions = last - j + 1;  // at least 1
      if (positions < kBlock) {
        const CandidateMask candidates = At<false>(j, FirstLanes(positions));
        if (candidates == 0) break;
        *mask = candidates;
        return j;
      }
      const CandidateMask candidates = At<true>(j, ~__mmask64{0});
      if (candidates != 0) {
        *mask = candidates;
        return j;
      }
      if (positions == kBlock) break;
      j += kBlock;
    }
    *mask = 0;
    return n;
  }
};

// The dense stretches' verification (see kernels/block_walk.h's
// DenseBlocks) for a block of one vector: each byte's difference from the
// wanted one, or'ed into one vector, so that a position agrees where it is
// 0, told by one test at the end (and one after the first and last byte,
// for whether the block held a candidate). The same loads as the vector
// form. A mask compare narrowed byte by byte would make each compare wait
// for the one before.
template <bool kFolded, bool kMiddleFolded>
struct DenseBlocks<Avx512, kFolded, kMiddleFolded> {
  const CandidateBlocks<Avx512, kFolded>& blocks;
  std::uint32_t through;  // middle bytes 1..through, at most kShiftedMiddleBytes
  __m512i want[kShiftedMiddleBytes];
  __m512i fold[kShiftedMiddleBytes];

  DenseBlocks(const PreparedSearch* s, const CandidateBlocks<Avx512, kFolded>& candidateBlocks,
              std::uint32_t middle)
      : blocks(candidateBlocks), through(middle) {
    for (std::uint32_t j = 0; j < through; ++j) {
      want[j] = Avx512::Splat(s->verifyWant[j + 1]);
      fold[j] = Avx512::Splat(s->verifyFold[j + 1]);
    }
  }

  [[gnu::always_inline]] CandidateMask Verified(std::uint32_t base, bool* held) const {
    const std::uint8_t* p = blocks.range + base;
    const __m512i firsts = blocks.Folded(_mm512_loadu_si512(p), blocks.firstFold);
    const __m512i lasts =
        blocks.Folded(_mm512_loadu_si512(blocks.lastBytes + base), blocks.lastFold);
    __m512i differ = _mm512_or_si512(_mm512_xor_si512(firsts, blocks.firstWant),
                                     _mm512_xor_si512(lasts, blocks.lastWant));
    *held = _mm512_testn_epi8_mask(differ, differ) != 0;
    for (std::uint32_t j = 0; j < through; ++j) {
      __m512i bytes = _mm512_loadu_si512(p + j + 1);
      if constexpr (kMiddleFolded) bytes = _mm512_or_si512(bytes, fold[j]);
      differ = _mm512_or_si512(differ, _mm512_xor_si512(bytes, want[j]));
    }
    return _mm512_testn_epi8_mask(differ, differ);
  }
};

// The matches of one block as kernels/boundary_masks.h's BlockMatches gives them, the
// compares and the lead bytes in masks; OfTail reads its lanes alone.
template <bool kPair, bool kBoundaries, bool kFolded>
struct BlockMatches<Avx512, kPair, kBoundaries, kFolded> {
  __m512i want;
  __m512i fold;
  __m512i secondWant;
  __m512i secondFold;
  bool parity;          // kBoundaries and the first byte can trail
  bool hitsEndRuns;     // a one-byte lead-byte pattern
  CandidateMask carry;  // from the block before, see AfterPairStarts

  explicit BlockMatches(const PreparedSearch* s)
      : want(Avx512::Splat(s->firstWant)),
        fold(Avx512::Splat(s->firstFold)),
        secondWant(Avx512::Splat(s->lastWant)),
        secondFold(Avx512::Splat(s->lastFold)),
        parity(kBoundaries && CanTrail(s->firstWant)),
        hitsEndRuns(!kPair && LeadByteOf(s->firstWant)),
        carry(0) {}

  __m512i Folded(__m512i bytes, __m512i letterFold) const {
    if constexpr (kFolded) return _mm512_or_si512(bytes, letterFold);
    return bytes;
  }

  // The matches among the lanes at p, whose bytes (and, for a pair, the
  // byte after each) are read for those lanes alone.
  template <bool kFull>
  CandidateMask In(const std::uint8_t* p, __mmask64 lanes) {
    const __m512i bytes = LoadLanes<kFull>(p, lanes);
    __mmask64 hitLanes = _mm512_mask_cmpeq_epi8_mask(lanes, Folded(bytes, fold), want);
    if constexpr (kPair) {
      hitLanes = _mm512_mask_cmpeq_epi8_mask(
          hitLanes, Folded(LoadLanes<kFull>(p + 1, lanes), secondFold), secondWant);
    }
    CandidateMask hits = Opaque(_cvtmask64_u64(hitLanes));
    if (parity) {
      CandidateMask lead = Opaque(_cvtmask64_u64(LeadLanes(bytes, lanes)));
      if (hitsEndRuns) lead -= Opaque(lead & hits);
      hits -= Opaque(hits & SecondBytes(lead, &carry));
    }
    return hits;
  }

  CandidateMask Of(const std::uint8_t* p, std::uint32_t count = kBlock) {
    if (count >= kBlock) return In<true>(p, ~__mmask64{0});
    return In<false>(p, FirstLanes(count));
  }

  // The fewer than kBlock positions at p before their extra bytes, which
  // end at p[size - 1].
  CandidateMask OfTail(const std::uint8_t* p, std::uint32_t size) {
    return In<false>(p, FirstLanes(size - (kPair ? 1 : 0)));
  }
};

// The bytes equal to byte: each block's compare counted by POPCNT, four
// blocks a round; the last fewer than kBlock bytes by a masked load.
template <>
std::uint32_t CountByteWithVectors<Avx512>(const std::uint8_t* range, std::uint32_t n,
                                           std::uint8_t byte) {
  const __m512i want = Avx512::Splat(byte);
  std::uint64_t total = 0;
  std::uint32_t i = 0;
  for (; n - i >= 4 * kBlock; i += 4 * kBlock) {
    total += Avx512::PopCount(Avx512::EqualMask(Avx512::Load(range + i), want)) +
             Avx512::PopCount(Avx512::EqualMask(Avx512::Load(range + i + kBlock), want)) +
             Avx512::PopCount(Avx512::EqualMask(Avx512::Load(range + i + 2 * kBlock), want)) +
             Avx512::PopCount(Avx512::EqualMask(Avx512::Load(range + i + 3 * kBlock), want));
  }
  for (; n - i >= kBlock; i += kBlock) {
    total += Avx512::PopCount(Avx512::EqualMask(Avx512::Load(range + i), want));
  }
  if (i < n) {
    const __mmask64 lanes = FirstLanes(n - i);
    total += Avx512::PopCount(
        _mm512_mask_cmpeq_epi8_mask(lanes, LoadLanes<false>(range + i, lanes), want));
  }
  return static_cast<std::uint32_t>(total);
}

}  // namespace

// Filled when the file is compiled: the library does no work at load.
constinit const ScanKernelTable kAvx512ScanKernels = KernelTable<Avx512>(ScanKernel::Avx512);
