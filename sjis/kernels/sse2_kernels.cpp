// The SSE2 kernels: 16-byte vectors, candidate masks of register width. This
// file alone is compiled for SSE2 (the 32-bit targets have no SSE2 baseline),
// and it is reached only after the CPU said it has SSE2. SSE2 has no POPCNT:
// byte counts are summed with the sum of absolute differences instead.
#include <emmintrin.h>

#include <cstdint>
#include <cstring>

#include "sjis/kernels/kernel_table.h"

namespace {

struct Sse2 {
  using Vec = __m128i;
  static constexpr std::uint32_t kWidth = 16;
  // The boundary counts' blocks: a register's width. Two halves would
  // double the bits' sums, which SSE2 does without POPCNT, for no gain.
  using CountMask = CandidateMask;
  static Vec Load(const std::uint8_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  }
  static Vec Splat(std::uint8_t b) { return _mm_set1_epi8(static_cast<char>(b)); }
  static Vec Zero() { return _mm_setzero_si128(); }
  static bool Any(Vec a) { return _mm_movemask_epi8(a) != 0; }
  static Vec Or(Vec a, Vec b) { return _mm_or_si128(a, b); }
  static Vec Equal(Vec a, Vec b) { return _mm_cmpeq_epi8(a, b); }
  static Vec Sub(Vec a, Vec b) { return _mm_sub_epi8(a, b); }
  static Vec Add(Vec a, Vec b) { return _mm_add_epi8(a, b); }
  static Vec And(Vec a, Vec b) { return _mm_and_si128(a, b); }
  static Vec AndNot(Vec a, Vec b) { return _mm_andnot_si128(a, b); }  // ~a & b
  static Vec Xor(Vec a, Vec b) { return _mm_xor_si128(a, b); }
  static Vec Greater(Vec a, Vec b) { return _mm_cmpgt_epi8(a, b); }  // signed
  static std::uint32_t Mask(Vec a) { return static_cast<std::uint32_t>(_mm_movemask_epi8(a)); }
  static std::uint32_t EqualMask(Vec a, Vec b) {
    return static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(a, b)));
  }
  // No POPCNT with SSE2: the bits are summed in place, in 32-bit words on
  // the 32-bit targets, whose masks are 32 bits wide.
  static std::uint32_t PopCount(CandidateMask mask) {
    if constexpr (sizeof(CandidateMask) == 4) {
      std::uint32_t x = static_cast<std::uint32_t>(mask);
      x = x - ((x >> 1) & 0x55555555u);
      x = (x & 0x33333333u) + ((x >> 2) & 0x33333333u);
      x = (x + (x >> 4)) & 0x0F0F0F0Fu;
      return (x * 0x01010101u) >> 24;
    }
    std::uint64_t x = mask;
    x = x - ((x >> 1) & 0x5555555555555555ull);
    x = (x & 0x3333333333333333ull) + ((x >> 2) & 0x3333333333333333ull);
    x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Full;
    return static_cast<std::uint32_t>((x * 0x0101010101010101ull) >> 56);
  }
  static std::uint32_t SumBytes(Vec lanes) {
    const Vec sums = _mm_sad_epu8(lanes, _mm_setzero_si128());
    return static_cast<std::uint32_t>(_mm_cvtsi128_si32(sums)) +
           static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_unpackhi_epi64(sums, sums)));
  }
};

#include "sjis/kernels/vector_kernels.h"

}  // namespace

// Filled when the file is compiled: the library does no work at load.
constinit const ScanKernelTable kSse2ScanKernels = KernelTable<Sse2>(ScanKernel::Sse2);
