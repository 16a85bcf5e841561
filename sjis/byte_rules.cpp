// The character step and the uppercasing of single-byte a..z. Both stop at
// the end of the run: a lead byte in the last position is a character by
// itself, and an empty buffer is left untouched.
#include "sjis/byte_rules.h"

std::uint32_t StepChar(const std::uint8_t* run, std::uint32_t length, std::uint32_t position) {
  // position < length, so position + 1 cannot wrap; the second byte is read
  // only when it lies inside the run.
  const std::uint32_t next = position + 1;
  if (LeadByte(run[position]) && next < length && TrailByte(run[next])) return next + 1;
  return next;
}

void UppercaseSjis(std::uint8_t* buffer, std::uint32_t length) {
  std::uint32_t index = 0;
  while (index < length) {
    const std::uint8_t b = buffer[index];
    if (LeadByte(b)) {
      // A double-byte character keeps both bytes, even a second byte in a..z.
      index = StepChar(buffer, length, index);
      continue;
    }
    if (b >= 0x61 && b <= 0x7A) buffer[index] = static_cast<std::uint8_t>(b - 0x20);
    ++index;
  }
}
