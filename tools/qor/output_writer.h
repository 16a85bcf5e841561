// Writing results: large buffered writes to a descriptor, flushed at each
// line end when asked (standard output on a terminal, --line-buffered), so
// that `tail -f log | qor ...` shows each line as it comes. Kept in place of
// stdio because it is faster: measured beside fwrite_unlocked into a
// 256 KiB stdio buffer, it took 0.6 to 0.9 of the CPU time on field and
// count jobs and the same on replace, and a piece larger than the buffer
// goes straight to the descriptor without a copy.
#pragma once

#include <cstddef>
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
// Marks the end of one line of output: flushes when line-buffered.
bool EndLine(OutputWriter* out);
// Writes what is buffered; false, with out->error set, when a write fails.
bool Flush(OutputWriter* out);
// Flush, and the end of a display conversion: a lead byte still waiting for
// its second byte is shown.
bool FlushLast(OutputWriter* out);

}  // namespace qor
