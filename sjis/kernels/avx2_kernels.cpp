// The AVX2 kernels: 32-byte vectors, candidate masks of register width. This
// file alone is compiled for AVX2 and POPCNT, and it is reached only after
// the CPU said it has both and the operating system saves the AVX state.
#include <immintrin.h>

#include <cstdint>
#include <cstring>

#include "sjis/kernels/kernel_table.h"

namespace {

struct Avx2 {
  using Vec = __m256i;
  static constexpr std::uint32_t kWidth = 32;
  // The boundary counts' blocks: 64 positions on every target.
  using CountMask = std::uint64_t;
  static Vec Load(const std::uint8_t* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  }
  static Vec Splat(std::uint8_t b) { return _mm256_set1_epi8(static_cast<char>(b)); }
  static Vec Zero() { return _mm256_setzero_si256(); }
  static bool Any(Vec a) { return _mm256_testz_si256(a, a) == 0; }
  static Vec Or(Vec a, Vec b) { return _mm256_or_si256(a, b); }
  static Vec Equal(Vec a, Vec b) { return _mm256_cmpeq_epi8(a, b); }
  static Vec Sub(Vec a, Vec b) { return _mm256_sub_epi8(a, b); }
  static Vec Add(Vec a, Vec b) { return _mm256_add_epi8(a, b); }
  static Vec And(Vec a, Vec b) { return _mm256_and_si256(a, b); }
  static Vec AndNot(Vec a, Vec b) { return _mm256_andnot_si256(a, b); }  // ~a & b
  static Vec Xor(Vec a, Vec b) { return _mm256_xor_si256(a, b); }
  static Vec Greater(Vec a, Vec b) { return _mm256_cmpgt_epi8(a, b); }  // signed
  static std::uint32_t Mask(Vec a) { return static_cast<std::uint32_t>(_mm256_movemask_epi8(a)); }
  static std::uint32_t EqualMask(Vec a, Vec b) {
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(a, b)));
  }
  // POPCNT: the dispatch asks for it beside AVX2.
  static std::uint32_t PopCount(CandidateMask mask) {
    if constexpr (sizeof(CandidateMask) == 8) {
      return static_cast<std::uint32_t>(__builtin_popcountll(mask));
    } else {
      return static_cast<std::uint32_t>(__builtin_popcount(static_cast<unsigned>(mask)));
    }
  }
  static std::uint32_t SumBytes(Vec lanes) {
    const Vec sums = _mm256_sad_epu8(lanes, _mm256_setzero_si256());
    const __m128i halves =
        _mm_add_epi64(_mm256_castsi256_si128(sums), _mm256_extracti128_si256(sums, 1));
    return static_cast<std::uint32_t>(_mm_cvtsi128_si32(halves)) +
           static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_unpackhi_epi64(halves, halves)));
  }
};

#include "sjis/kernels/vector_kernels.h"

}  // namespace

// Filled when the file is compiled: the library does no work at load.
constinit const ScanKernelTable kAvx2ScanKernels = KernelTable<Avx2>(ScanKernel::Avx2);
