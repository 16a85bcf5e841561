// The uppercasing of single-byte a..z. It stops at the end of the run: a
// lead byte in the last position is a character by itself, and an empty
// buffer is left untouched.
#include "sjis/byte_rules.h"

void UppercaseSjis(std::uint8_t* buffer, std::uint32_t length) {
  std::uint32_t index = 0;
  while (index < length) {
    const std::uint8_t b = buffer[index];
    if (LeadByte(b)) {
      // A double-byte character keeps both bytes, even a second byte in a..z.
      index = StepChar(buffer, length, index);
      continue;
    }
    buffer[index] = AsciiUpper(b);
    ++index;
  }
}
