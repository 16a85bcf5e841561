// The byte count: the bytes of a range equal to one byte, counted in vector
// lanes.
// Included, inside the unnamed namespace of one adapter file, by
// kernels/vector_kernels.h; nothing here has external linkage.
#pragma once

// The bytes equal to byte, counted per lane (a lane can count up to 255
// before it is summed) and summed by the vector sum of absolute differences.
// The fewer than one vector of bytes left are the top of the range's last
// vector when the range holds one, else a copy padded with a byte that
// differs from byte.
template <typename V>
std::uint32_t CountByteWithVectors(const std::uint8_t* range, std::uint32_t n, std::uint8_t byte) {
  const typename V::Vec want = V::Splat(byte);
  std::uint32_t total = 0;
  std::uint32_t i = 0;
  constexpr std::uint32_t kUnroll = 4;
  constexpr std::uint32_t kRoundsPerSum = 255 / kUnroll;
  while (n - i >= kUnroll * V::kWidth) {
    typename V::Vec lanes = V::Zero();
    for (std::uint32_t round = 0; round < kRoundsPerSum && n - i >= kUnroll * V::kWidth; ++round) {
      // Each equal byte compares to 0xFF, -1: subtracting adds one.
      lanes = V::Sub(lanes, V::Equal(V::Load(range + i), want));
      lanes = V::Sub(lanes, V::Equal(V::Load(range + i + V::kWidth), want));
      lanes = V::Sub(lanes, V::Equal(V::Load(range + i + 2 * V::kWidth), want));
      lanes = V::Sub(lanes, V::Equal(V::Load(range + i + 3 * V::kWidth), want));
      i += kUnroll * V::kWidth;
    }
    total += V::SumBytes(lanes);
  }
  typename V::Vec lanes = V::Zero();
  while (n - i >= V::kWidth) {
    lanes = V::Sub(lanes, V::Equal(V::Load(range + i), want));
    i += V::kWidth;
  }
  if (i < n && n >= V::kWidth) {
    // The range's last vector, of which all but the final n - i bytes were
    // counted already: no copy, and still no byte outside the range.
    const std::uint32_t rest = n - i;  // 1..kWidth-1
    const std::uint32_t tail = V::EqualMask(V::Load(range + (n - V::kWidth)), want);
    return total + V::SumBytes(lanes) + V::PopCount(tail >> (V::kWidth - rest));
  }
  if (i < n) {
    std::uint8_t copy[V::kWidth];
    std::memset(copy, static_cast<std::uint8_t>(~byte), sizeof copy);
    std::memcpy(copy, range + i, n - i);
    lanes = V::Sub(lanes, V::Equal(V::Load(copy), want));
  }
  return total + V::SumBytes(lanes);
}
