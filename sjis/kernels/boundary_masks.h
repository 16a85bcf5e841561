// Boundary masks: the lead-byte parity of a whole block at once, the
// matches of a one- or two-byte pattern that begin on a character boundary,
// and their count.
// Included, inside the unnamed namespace of one adapter file, by
// kernels/vector_kernels.h; nothing here has external linkage.
#pragma once

#include "sjis/kernels/mask_bits.h"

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

// The same for a block of the boundary counts (count up to kCountBlock).
template <typename V>
inline CountMask<V> CountLeadMask(const std::uint8_t* p, std::uint32_t count = kCountBlock<V>) {
  return GatherMask<V, CountMask<V>>(p, count,
                                     [](const std::uint8_t* q) { return LeadBits<V>(q); });
}

// The set bits of such a block's mask, by the kernel's own count of a
// register's bits: once, or once a half for a mask of two registers.
template <typename V>
inline std::uint32_t PopCountOfCount(CountMask<V> mask) {
  if constexpr (sizeof(CandidateMask) == sizeof(CountMask<V>)) {
    return V::PopCount(static_cast<CandidateMask>(mask));
  } else {
    return V::PopCount(static_cast<CandidateMask>(mask)) +
           V::PopCount(static_cast<CandidateMask>(mask >> 32));
  }
}

// The positions of one block (of a mask of either width) that follow
// the first byte of a pair, counted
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

template <typename Mask>
inline Mask AfterPairStarts(Mask lead, Mask* carry) {
  constexpr std::uint32_t kBits = sizeof(Mask) * 8;
  const Mask oddBits = static_cast<Mask>(0xAAAAAAAAAAAAAAAAull);
  const Mask mayBegin = lead & ~*carry;
  const Mask startsAndEnds = (((mayBegin << 1) | oddBits) - mayBegin) ^ oddBits;
  const Mask seconds = startsAndEnds ^ (lead | *carry);
  *carry = (startsAndEnds & lead) >> (kBits - 1);
  return seconds;
}

// The lead-byte parity carries from block to block through scalar
// arithmetic, which the compiler, left to itself, does partly in AVX-512's
// mask registers, paying two moves between the register files on every step of
// that chain. A value passed through Opaque is in a general register and
// cannot be folded with what made it, which keeps the chain there.
inline CandidateMask Opaque(CandidateMask bits) {
  __asm__("" : "+r"(bits));
  return bits;
}

// AfterPairStarts with the carry taken off its chain. The block's own pair
// starts are worked out as if no pair came in; a pair that does come in
// (carry 1) ends on the block's first byte, and then every position from
// there to the end of the first run of lead bytes, and the byte after that
// run, changes its part: the positions that began a pair end one and the
// reverse. That run reaches the next block only when the whole block is lead
// bytes, and only then does the carry in change the carry out. So the carry
// goes from block to block through two operations rather than the whole
// subtraction, and a block's parity costs its arithmetic alone, not the
// length of the chain; the values are kept opaque so that the compiler keeps
// them in general registers.
//
// Worked on eight positions, bit 0 first, lead {1 1 1 0 0 1 0 0} (81 81 81 40
// 41 81 40 2C): with no carry the second bytes are 1, 3 and 6; the first run
// is 0..2 and the byte after it 3, so with a carry in they are 0, 2 and 6.
inline CandidateMask SecondBytes(CandidateMask lead, CandidateMask* carry) {
  const CandidateMask oddBits = ~kEvenBits;
  const CandidateMask startsAndEnds = (((lead << 1) | oddBits) - lead) ^ oddBits;
  const CandidateMask secondsAlone = startsAndEnds ^ lead;
  const CandidateMask carryAlone = (startsAndEnds & lead) >> (kBlock - 1);
  // Adding 1 carries through the first run: the bits that change are that
  // run and the byte after it, every bit when the block is all lead bytes.
  const CandidateMask past = lead + 1;
  const CandidateMask changed = lead ^ past;
  const CandidateMask in = *carry;  // 0 or 1
  *carry = Opaque(carryAlone ^ (in & static_cast<CandidateMask>(past == 0)));
  return secondsAlone ^ (changed & (0 - in));
}

// The complement of AfterPairStarts (the positions that are no second byte
// of a pair) with the carry (0 or 1) in one word: the same subtraction,
// whose complement is had by flipping the even bits rather than the odd
// ones, and for a mask of two registers the upper half of the carry known
// to be clear. The carry out, the top bit of startsAndEnds & lead, is that
// of ~difference & lead, as the top bit is odd: of (difference ^ lead) & lead.
//
// A mask of two registers is worked in its halves, which the compiler does
// not do well on its own: the subtraction's borrow goes from the lower half
// into the upper, the only place where the halves meet, and the upper half's
// shifted bits (its own and the lower half's top bit, which no carry in
// changes) do not wait for the carry.
template <typename Mask>
inline Mask NotAfterPairStarts(Mask lead, std::uint32_t* carry) {
  if constexpr (sizeof(Mask) == 8 && sizeof(CandidateMask) == 4) {
    const auto low = static_cast<std::uint32_t>(lead);
    const auto high = static_cast<std::uint32_t>(lead >> 32);
    const std::uint32_t in = *carry;
    const std::uint32_t mayBeginLow = low & ~in;
    const std::uint32_t shiftedHigh = (high << 1) | (low >> 31) | 0xAAAAAAAAu;
    std::uint32_t differenceLow = 0;
    const bool borrow =
        __builtin_sub_overflow((mayBeginLow << 1) | 0xAAAAAAAAu, mayBeginLow, &differenceLow);
    const std::uint32_t differenceHigh = shiftedHigh - high - (borrow ? 1u : 0u);
    *carry = ((differenceHigh ^ high) & high) >> 31;
    const std::uint32_t notLow = differenceLow ^ 0x55555555u ^ (low | in);
    const std::uint32_t notHigh = differenceHigh ^ 0x55555555u ^ high;
    return (static_cast<Mask>(notHigh) << 32) | notLow;
  }
  constexpr std::uint32_t kBits = sizeof(Mask) * 8;
  const Mask evenBits = static_cast<Mask>(0x5555555555555555ull);
  const Mask in = *carry;
  const Mask mayBegin = lead & ~in;
  const Mask difference = ((mayBegin << 1) | ~evenBits) - mayBegin;
  *carry = static_cast<std::uint32_t>(((difference ^ lead) & lead) >> (kBits - 1));
  return difference ^ evenBits ^ (lead | in);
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

// The matches of one block (kCountBlock positions) of a pattern of one or two bytes (kPair) that
// the boundary masks serve (see scan_path.cpp), or of any one-byte exact pattern in mode 0 (no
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
  std::uint32_t carry;  // from the block before, see NotAfterPairStarts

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
  CountMask<V> Of(const std::uint8_t* p, std::uint32_t count = kCountBlock<V>) {
    CountMask<V> hits =
        GatherMask<V, CountMask<V>>(p, count, [this](const std::uint8_t* q) { return HitBits(q); });
    if (parity) {
      CountMask<V> lead = CountLeadMask<V>(p, count);
      if (hitsEndRuns) lead &= ~hits;
      hits &= NotAfterPairStarts(lead, &carry);
    }
    return hits;
  }

  // The fewer than kCountBlock positions at p before its last extra bytes,
  // which end at p[size - 1]: in place when they fill a vector, else from a
  // copy padded with 00, which is neither lead nor trail byte.
  CountMask<V> OfTail(const std::uint8_t* p, std::uint32_t size) {
    const std::uint32_t positions = size - (kPair ? 1 : 0);
    if (positions >= V::kWidth) return Of(p, positions);
    // Fewer positions than one vector: one vector of the copy (and its
    // extra byte).
    std::uint8_t copy[V::kWidth + 1] = {};
    std::memcpy(copy, p, size);
    return Of(copy, V::kWidth) & ((CountMask<V>{1} << positions) - 1);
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
  for (; n - i >= kCountBlock<V> + extra; i += kCountBlock<V>) {
    count += PopCountOfCount<V>(matches.Of(range + i));
  }
  if (n - i > extra) count += PopCountOfCount<V>(matches.OfTail(range + i, n - i));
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
