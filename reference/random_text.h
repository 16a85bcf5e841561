// The one seeded generator of the tests, fuzz targets and benchmarks, and the
// one maker of random Shift_JIS text with trail-byte decoys. Both draw on
// SplitMix64 alone, so a seed names the same text on every build.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace model {

// SplitMix64: small, fast and the same on every platform and compiler.
class Rng {
 public:
  explicit Rng(std::uint64_t seed) : state_(seed) {}
  std::uint64_t Next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // 0..bound-1 (bound >= 1 and small: the bias of the modulo does not matter).
  std::uint32_t Below(std::uint64_t bound) { return static_cast<std::uint32_t>(Next() % bound); }

 private:
  std::uint64_t state_;
};

// Random Shift_JIS-like bytes of exactly this length. Whole characters:
// ASCII text and letters of both cases, double-byte characters whose second
// bytes include 5C, 7C, 40, letters of both cases and 80..FC, half-width
// katakana A1..DF, a letter beside a double-byte character whose second byte
// looks like a letter; and decoys: lone lead bytes (also as the last byte),
// 7F and FD..FF, and runs of bytes in any order (lead bytes, second bytes
// that are also ASCII, stray 80), so that chains of lead-byte values and
// pairs cut in two abound.
std::string RandomSjisText(Rng& random, std::size_t length);

// A pattern cut from text (not empty), short or long, its ASCII letters'
// case sometimes flipped so that only a folded search finds it.
std::string CutPattern(Rng& random, const std::string& text);

}  // namespace model
