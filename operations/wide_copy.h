// The copy of the replacement's runs and new texts: most are a few bytes to
// a few dozen, where a call of the C library's memcpy (through its dispatch,
// and msvcrt's on Windows) costs more than the bytes. Fixed-size moves of 4,
// 8 and 16 bytes, overlapping at the end, copy any length without touching
// a byte outside the n at either side; long runs go to memcpy.
#pragma once

#include <cstdint>
#include <cstring>

// Copies n bytes from source to destination (the two do not overlap).
inline void CopyBytes(std::uint8_t* destination, const std::uint8_t* source, std::uint32_t n) {
  if (n >= 16) {
    if (n > 256) {
      std::memcpy(destination, source, n);
      return;
    }
    // 16-byte moves from the front, then one ending exactly at the last byte.
    for (std::uint32_t i = 0; i + 16 < n; i += 16) std::memcpy(destination + i, source + i, 16);
    std::memcpy(destination + n - 16, source + n - 16, 16);
  } else if (n >= 8) {
    std::memcpy(destination, source, 8);
    std::memcpy(destination + n - 8, source + n - 8, 8);
  } else if (n >= 4) {
    std::memcpy(destination, source, 4);
    std::memcpy(destination + n - 4, source + n - 4, 4);
  } else {
    for (std::uint32_t i = 0; i < n; ++i) destination[i] = source[i];
  }
}
