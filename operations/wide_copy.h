// The copy of the replacement's runs and new texts: most are a few bytes to
// a few dozen, where a call of the C library's memcpy (through its dispatch,
// and msvcrt's on Windows) costs more than the bytes. Fixed-size moves of 2,
// 4, 8 and 16 bytes, overlapping at the end, copy any length without touching
// a byte outside the n at either side; long runs go to memcpy. Where the
// caller has room past both ends, whole moves that spill past the n bytes
// copy with fewer branches still.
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
  } else if (n >= 2) {
    std::memcpy(destination, source, 2);
    std::memcpy(destination + n - 2, source + n - 2, 2);
  } else if (n == 1) {
    destination[0] = source[0];
  }
}

// How far past its n bytes CopyBytesSpilling may read and write.
inline constexpr std::uint32_t kCopySpill = 32;

// Copies n bytes from source to destination (the two do not overlap) in
// whole 32-byte moves from the front, so it reads and writes up to kCopySpill
// bytes past the n (n = 0 moves 32 bytes, n = 33 moves 64): the caller keeps
// n + kCopySpill bytes readable at source and writable at destination, and
// writes over what lands past the n, or ignores it. A run of up to 32 bytes
// is one move whatever its length; runs past 256 bytes go to memcpy, exactly.
inline void CopyBytesSpilling(std::uint8_t* destination, const std::uint8_t* source,
                              std::uint32_t n) {
  if (n > 256) {
    std::memcpy(destination, source, n);
    return;
  }
  std::uint32_t i = 0;
  do {
    std::memcpy(destination + i, source + i, kCopySpill);
    i += kCopySpill;
  } while (i < n);
}
