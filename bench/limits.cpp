// The limit searches; see limits.h. memmem is a GNU extension, which every
// C library the benchmarks build with has.
#include "bench/limits.h"

#include <immintrin.h>

#include <cstdint>
#include <cstring>

namespace bench {

// Resumes one byte after each hit: "a,b," hits at 1 and 3, and offset 4 then ends the loop without
// another memchr.
std::size_t MemchrCount(std::string_view text, char byte) {
  std::size_t count = 0;
  std::size_t offset = 0;
  while (offset < text.size()) {
    const void* hit = std::memchr(text.data() + offset, byte, text.size() - offset);
    if (hit == nullptr) break;
    ++count;
    offset = static_cast<std::size_t>(static_cast<const char*>(hit) - text.data()) + 1;
  }
  return count;
}

// Equal bytes compare to -1, so subtracting the compare counts them per
// lane; every 255 rounds at most the lanes are summed before they overflow.
__attribute__((target("sse2"))) std::size_t VectorByteCountSse2(std::string_view text, char byte) {
  const __m128i want = _mm_set1_epi8(byte);
  std::size_t count = 0;
  std::size_t i = 0;
  // i never passes the size, so the unsigned difference does not wrap.
  while (text.size() - i >= 16) {
    __m128i lanes = _mm_setzero_si128();
    // A lane gains at most 1 a round and holds at most 255, hence the limit; a full block is 255 *
    // 16 = 4080 bytes.
    for (int round = 0; round < 255 && text.size() - i >= 16; ++round, i += 16) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i));
      lanes = _mm_sub_epi8(lanes, _mm_cmpeq_epi8(bytes, want));
    }
    // Adds up eight lanes into each 64-bit half. A half is at most 8 * 255 = 2040, so reading its
    // low 32 bits loses nothing.
    const __m128i sums = _mm_sad_epu8(lanes, _mm_setzero_si128());
    count += static_cast<std::size_t>(_mm_cvtsi128_si32(sums)) +
             static_cast<std::size_t>(_mm_cvtsi128_si32(_mm_unpackhi_epi64(sums, sums)));
  }
  // The last 15 bytes at most, too few for a vector.
  for (; i < text.size(); ++i) count += text[i] == byte ? 1 : 0;
  return count;
}

// The SSE2 scheme with 32 lanes. Only this function is compiled for AVX2, so callers must run it
// only on a CPU that has it.
__attribute__((target("avx2"))) std::size_t VectorByteCountAvx2(std::string_view text, char byte) {
  const __m256i want = _mm256_set1_epi8(byte);
  std::size_t count = 0;
  std::size_t i = 0;
  while (text.size() - i >= 32) {
    __m256i lanes = _mm256_setzero_si256();
    for (int round = 0; round < 255 && text.size() - i >= 32; ++round, i += 32) {
      const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text.data() + i));
      lanes = _mm256_sub_epi8(lanes, _mm256_cmpeq_epi8(bytes, want));
    }
    const __m256i sums = _mm256_sad_epu8(lanes, _mm256_setzero_si256());
    // The store below is the aligned one and faults on an address that is not a multiple of 32.
    alignas(32) std::uint64_t parts[4];
    _mm256_store_si256(reinterpret_cast<__m256i*>(parts), sums);
    count += static_cast<std::size_t>(parts[0] + parts[1] + parts[2] + parts[3]);
  }
  for (; i < text.size(); ++i) count += text[i] == byte ? 1 : 0;
  return count;
}

// Counts byte occurrences without regard to characters: in 83 81 41 it finds 81 41 at offset 1,
// although 83 81 is one character. The pattern must not be empty, or the offset would never
// advance.
std::size_t MemmemCount(std::string_view text, std::string_view pattern) {
  std::size_t count = 0;
  std::size_t offset = 0;
  while (text.size() - offset >= pattern.size()) {
    const void* hit =
        memmem(text.data() + offset, text.size() - offset, pattern.data(), pattern.size());
    if (hit == nullptr) break;
    ++count;
    offset = static_cast<std::size_t>(static_cast<const char*>(hit) - text.data()) + pattern.size();
  }
  return count;
}

// The check for the two library searches, so it follows their rule: leftmost matches that do not
// overlap. "aaa" holds "aa" once, "aaaa" twice. It too needs a pattern that is not empty.
std::size_t NaiveCount(std::string_view text, std::string_view pattern) {
  std::size_t count = 0;
  for (std::size_t i = 0; text.size() - i >= pattern.size();) {
    if (text.compare(i, pattern.size(), pattern) == 0) {
      ++count;
      i += pattern.size();
    } else {
      ++i;
    }
  }
  return count;
}

}  // namespace bench
