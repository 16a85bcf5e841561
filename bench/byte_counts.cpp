// The byte counts; see byte_counts.h. The vector counts are compiled for
// their instruction sets by target attributes alone, so the program still
// starts on a CPU without them, and asked for only after CPUID says yes:
// leaf 1 EDX bit 26 for SSE2; leaf 7 EBX bit 5 for AVX2 with OSXSAVE (leaf
// 1 ECX bit 27) and XGETBV showing the system saves the XMM and YMM state.
#include "bench/byte_counts.h"

#include <cpuid.h>
#include <immintrin.h>

#include <cstdint>
#include <cstring>

namespace bench {
namespace {

// Per-lane counters of compare results, summed before a lane could wrap.
__attribute__((target("sse2"))) std::size_t CountSse2(std::string_view text, char byte) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  std::size_t n = text.size();
  std::size_t count = 0;
  const __m128i wanted = _mm_set1_epi8(byte);
  while (n >= 16) {
    __m128i lanes = _mm_setzero_si128();
    for (int i = 0; i < 255 && n >= 16; ++i, p += 16, n -= 16) {
      __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      lanes = _mm_sub_epi8(lanes, _mm_cmpeq_epi8(block, wanted));
    }
    __m128i sums = _mm_sad_epu8(lanes, _mm_setzero_si128());
    count += static_cast<std::size_t>(_mm_cvtsi128_si32(sums)) +
             static_cast<std::size_t>(_mm_cvtsi128_si32(_mm_srli_si128(sums, 8)));
  }
  for (; n > 0; --n, ++p) count += *p == static_cast<unsigned char>(byte);
  return count;
}

__attribute__((target("avx2"))) std::size_t CountAvx2(std::string_view text, char byte) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  std::size_t n = text.size();
  std::size_t count = 0;
  const __m256i wanted = _mm256_set1_epi8(byte);
  while (n >= 32) {
    __m256i lanes = _mm256_setzero_si256();
    for (int i = 0; i < 255 && n >= 32; ++i, p += 32, n -= 32) {
      __m256i block = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
      lanes = _mm256_sub_epi8(lanes, _mm256_cmpeq_epi8(block, wanted));
    }
    __m256i sums = _mm256_sad_epu8(lanes, _mm256_setzero_si256());
    alignas(32) std::uint64_t parts[4];
    _mm256_store_si256(reinterpret_cast<__m256i*>(parts), sums);
    count += static_cast<std::size_t>(parts[0] + parts[1] + parts[2] + parts[3]);
  }
  for (; n > 0; --n, ++p) count += *p == static_cast<unsigned char>(byte);
  return count;
}

bool HasSse2() {
  unsigned a = 0, b = 0, c = 0, d = 0;
  return __get_cpuid(1, &a, &b, &c, &d) && (d & (1u << 26)) != 0;
}

bool HasAvx2() {
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (!__get_cpuid(1, &a, &b, &c, &d) || (c & (1u << 27)) == 0) return false;
  unsigned xcr0Low = 0, xcr0High = 0;
  __asm__("xgetbv" : "=a"(xcr0Low), "=d"(xcr0High) : "c"(0));
  if ((xcr0Low & 6u) != 6u) return false;
  if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) return false;
  return (b & (1u << 5)) != 0;
}

}  // namespace

std::size_t MemchrLoopCount(std::string_view text, char byte) {
  std::size_t count = 0;
  const char* p = text.data();
  const char* end = p + text.size();
  while (p < end) {
    const void* hit = std::memchr(p, byte, static_cast<std::size_t>(end - p));
    if (hit == nullptr) break;
    ++count;
    p = static_cast<const char*>(hit) + 1;
  }
  return count;
}

// Kept a byte loop: the compiler would otherwise turn it into a vector count.
#if defined(__clang__)
std::size_t ByteLoopCount(std::string_view text, char byte) {
  std::size_t count = 0;
#pragma clang loop vectorize(disable) interleave(disable)
  for (char c : text) count += c == byte;
  return count;
}
#else
__attribute__((optimize("no-tree-vectorize"))) std::size_t ByteLoopCount(std::string_view text,
                                                                         char byte) {
  std::size_t count = 0;
  for (char c : text) count += c == byte;
  return count;
}
#endif

ByteCount Sse2ByteCount() {
  return HasSse2() ? &CountSse2 : nullptr;
}
ByteCount Avx2ByteCount() {
  return HasAvx2() ? &CountAvx2 : nullptr;
}

}  // namespace bench
