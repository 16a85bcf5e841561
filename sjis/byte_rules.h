// The Shift_JIS byte rules: which bytes lead and trail a double-byte
// character, the step over one character and the uppercasing that changes
// single-byte a..z only. A lead byte in the last position of a run, or one
// followed by a byte that cannot trail, is a single-byte character.
#pragma once

#include <cstdint>

// 0x81..0x9F or 0xE0..0xFC: the first byte of a double-byte character when a
// trail byte follows it.
constexpr bool LeadByte(std::uint8_t b) {
  return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

// 0x40..0x7E or 0x80..0xFC: a byte that can be the second byte of a
// double-byte character. 0x40..0x7E are also ASCII (@, A..Z, a..z, ...).
constexpr bool TrailByte(std::uint8_t b) {
  return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC);
}

// 0x41..0x5A or 0x61..0x7A, taken as a single-byte character.
constexpr bool AsciiLetter(std::uint8_t b) {
  return (b >= 0x41 && b <= 0x5A) || (b >= 0x61 && b <= 0x7A);
}

// The byte with a..z uppercased, every other byte as it is: the fold under
// which the folded searches compare.
constexpr std::uint8_t AsciiUpper(std::uint8_t b) {
  return (b >= 0x61 && b <= 0x7A) ? static_cast<std::uint8_t>(b - 0x20) : b;
}

// The position of the character after the one at position (< length):
// position + 2 over a lead byte followed by a trail byte inside the run,
// position + 1 otherwise. {81 40} steps by 2, {81 7F} and a final {81} by 1.
// Reads only run[position] and run[position + 1] when that is < length.
inline std::uint32_t StepChar(const std::uint8_t* run, std::uint32_t length,
                              std::uint32_t position) {
  // position < length, so position + 1 cannot wrap; the second byte is read
  // only when it lies inside the run.
  const std::uint32_t next = position + 1;
  if (LeadByte(run[position]) && next < length && TrailByte(run[next])) return next + 1;
  return next;
}

// Uppercases single-byte a..z in place; double-byte characters, their second
// bytes included, stay as they are: {82 61 62} becomes {82 61 42}.
void UppercaseSjis(std::uint8_t* buffer, std::uint32_t length);
