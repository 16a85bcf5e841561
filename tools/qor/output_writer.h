// Writing results: large buffered writes to a descriptor, flushed at each
// line end when asked (standard output on a terminal, --line-buffered), so
// that `tail -f log | qor ...` shows each line as it comes. Kept in place of
// stdio because it is faster: measured beside fwrite_unlocked into a
// 256 KiB stdio buffer, it took 0.6 to 0.9 of the CPU time on field and
// count jobs and the same on replace, and a piece larger than the buffer
// goes straight to the descriptor without a copy.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

namespace qor {

inline constexpr std::size_t kWriteBuffer = 256 * 1024;

struct DisplayConverter;

struct OutputWriter {
  // Fixed.
  int fd = 1;
  bool lineBuffered = false;            // flush after every EndLine
  DisplayConverter* display = nullptr;  // when set, what is written is converted for display
  // When set, takes each write in place of fd: true once the bytes are
  // taken, false with error set when they cannot be (a -j worker holds its
  // output there until the chunks before it are written).
  bool (*divert)(OutputWriter* out, const char* bytes, std::size_t size) = nullptr;
  // When set, puts a line number in decimal in place of the caller (a -j
  // worker writes it once the lines before its chunk are known).
  bool (*putNumber)(OutputWriter* out, std::uint64_t value) = nullptr;
  // Moving.
  std::vector<char> buffer;  // [0, used) not yet written
  std::size_t used = 0;
  int error = 0;  // errno of the first failed write; nothing is written after it
};

// Appends bytes; false once a write has failed.
bool PutThroughBuffer(OutputWriter* out, std::string_view bytes);
inline bool Put(OutputWriter* out, std::string_view bytes) {
  // Inline for the case of nearly every line: bytes that fit in the room
  // left. The rest (the first Put, a full buffer, a failed write, nothing to
  // put) goes the long way.
  if (!bytes.empty() && out->error == 0 && bytes.size() <= out->buffer.size() - out->used) {
    std::memcpy(out->buffer.data() + out->used, bytes.data(), bytes.size());
    out->used += bytes.size();
    return true;
  }
  return PutThroughBuffer(out, bytes);
}
// Writes a text and the line end after it. A text that ends where the line
// end begins (a whole line, a last field) is a piece of the read buffer, so
// the two go out as one.
bool PutWithEnd(OutputWriter* out, std::string_view text, std::string_view end);
// Writes what is buffered; false, with out->error set, when a write fails.
bool Flush(OutputWriter* out);
// Marks the end of one line of output: flushes when line-buffered.
inline bool EndLine(OutputWriter* out) {
  return !out->lineBuffered || Flush(out);
}

// "00" to "99", the two digits of each number below 100.
inline constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// The longest decimal number of 32 bits: 4294967295.
inline constexpr std::size_t kMostDecimalDigits = 10;

// Writes value in decimal at to, without leading zeros ("0" for 0), and
// gives the end: two digits at a time, from the last.
inline char* WriteDecimal(char* to, std::uint32_t value) {
  if (value < 10) {
    *to = static_cast<char>('0' + value);
    return to + 1;
  }
  char digits[kMostDecimalDigits];
  char* first = digits + kMostDecimalDigits;
  while (value >= 100) {
    first -= 2;
    std::memcpy(first, kDigitPairs + 2 * (value % 100), 2);
    value /= 100;
  }
  if (value >= 10) {
    first -= 2;
    std::memcpy(first, kDigitPairs + 2 * value, 2);
  } else {
    *--first = static_cast<char>('0' + value);
  }
  const auto length = static_cast<std::size_t>(digits + kMostDecimalDigits - first);
  std::memcpy(to, first, length);
  return to + length;
}

// Appends value in decimal and an LF; false once a write has failed.
inline bool PutNumberLine(OutputWriter* out, std::uint32_t value) {
  constexpr std::size_t kLongest = kMostDecimalDigits + 1;
  if (out->error == 0 && out->buffer.size() - out->used >= kLongest) {
    char* end = WriteDecimal(out->buffer.data() + out->used, value);
    *end++ = '\n';
    out->used = static_cast<std::size_t>(end - out->buffer.data());
    return true;
  }
  char line[kLongest];
  char* end = WriteDecimal(line, value);
  *end++ = '\n';
  return PutThroughBuffer(out, std::string_view(line, static_cast<std::size_t>(end - line)));
}
// Flush, and the end of a display conversion: a lead byte still waiting for
// its second byte is shown.
bool FlushLast(OutputWriter* out);

}  // namespace qor
