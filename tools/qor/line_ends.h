// The line ends of a run of bytes, one after another: where a run of whole
// lines is split into its lines. Short lines are the case that matters: a
// block of 16 bytes is compared with the line-end byte at once (SSE2), and
// each line end is then one bit of the block's mask, so a line of a few
// bytes costs a few instructions instead of a call of memchr. The plain
// twin asks memchr for each end; it is the way on a CPU without SSE2, and
// the fast one is checked against it.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qor {

// The ends by memchr, one call each.
class PlainLineEnds {
 public:
  PlainLineEnds(std::string_view run, char lineEnd)
      : at_(run.data()), size_(run.size()), lineEnd_(lineEnd) {}

  // The next line-end byte of the run, or null once there is none left.
  const char* Next() {
    if (size_ == 0) return nullptr;
    const auto* found = static_cast<const char*>(std::memchr(at_, lineEnd_, size_));
    if (found == nullptr) {
      size_ = 0;
      return nullptr;
    }
    const auto passed = static_cast<std::size_t>(found - at_) + 1;
    at_ += passed;
    size_ -= passed;
    return found;
  }

 private:
  const char* at_;    // the first byte not yet searched
  std::size_t size_;  // the bytes from at_ to the run's end
  char lineEnd_;
};

#if defined(__SSE2__)

// The ends by the masks of 16-byte blocks. Only bytes of the run are read:
// the last block, shorter than 16 bytes, is compared byte by byte.
class VectorLineEnds {
 public:
  VectorLineEnds(std::string_view run, char lineEnd)
      : data_(run.data()), size_(run.size()), lineEnd_(lineEnd) {}

  // The next line-end byte of the run, or null once there is none left.
  const char* Next() {
    while (mask_ == 0) {
      if (next_ >= size_) return nullptr;
      block_ = next_;
      mask_ = MaskAt(block_);
      next_ += kBlock;
    }
    const auto bit = static_cast<std::size_t>(std::countr_zero(mask_));
    mask_ &= mask_ - 1;  // the lowest bit, taken
    return data_ + block_ + bit;
  }

 private:
  static constexpr std::size_t kBlock = 16;

  // Bit i set: the byte at offset + i is a line end.
  std::uint32_t MaskAt(std::size_t offset) const {
    const char* from = data_ + offset;
    const std::size_t left = size_ - offset;
    if (left >= kBlock) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
      const __m128i ends = _mm_cmpeq_epi8(bytes, _mm_set1_epi8(lineEnd_));
      return static_cast<std::uint32_t>(_mm_movemask_epi8(ends));
    }
    std::uint32_t mask = 0;
    for (std::size_t i = 0; i < left; ++i) {
      if (from[i] == lineEnd_) mask |= std::uint32_t{1} << i;
    }
    return mask;
  }

  const char* data_;
  std::size_t size_;
  char lineEnd_;
  // Moving.
  std::size_t block_ = 0;   // the offset of the block the mask is of
  std::size_t next_ = 0;    // the offset of the block after it
  std::uint32_t mask_ = 0;  // its line ends not yet handed out
};

using LineEnds = VectorLineEnds;

#else

using LineEnds = PlainLineEnds;

#endif

}  // namespace qor
