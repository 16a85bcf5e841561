// The output buffer; see output_writer.h. A piece larger than the buffer is
// written straight through after what is buffered, never copied.
#include "tools/qor/output_writer.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "tools/qor/display_conversion.h"

namespace qor {
namespace {

bool WriteBytes(OutputWriter* out, const char* bytes, std::size_t size) {
  if (out->divert != nullptr) return out->divert(out, bytes, size);
  while (size > 0) {
    const ssize_t wrote = write(out->fd, bytes, size);
    if (wrote < 0) {
      // A signal came before any byte was taken, so the same bytes are tried again and no error is
      // recorded.
      if (errno == EINTR) continue;
      out->error = errno;
      return false;
    }
    // A write may take only part: if 4096 of 10000 bytes went, the loop goes on with the other
    // 5904.
    bytes += wrote;
    size -= static_cast<std::size_t>(wrote);
  }
  return true;
}

bool WriteAll(OutputWriter* out, const char* bytes, std::size_t size, bool last = false) {
  if (out->display == nullptr) return WriteBytes(out, bytes, size);
  const std::string& shown = ConvertPiece(out->display, std::string_view(bytes, size), last);
  return WriteBytes(out, shown.data(), shown.size());
}

}  // namespace

bool FlushLast(OutputWriter* out) {
  if (out->error != 0) return false;
  // Called even with nothing buffered, since the converter must still learn that the input is
  // over.
  const bool ok = WriteAll(out, out->buffer.data(), out->used, /*last=*/true);
  out->used = 0;
  return ok;
}

bool Flush(OutputWriter* out) {
  if (out->error != 0) return false;
  const bool ok = WriteAll(out, out->buffer.data(), out->used);
  // Emptied on failure too; the recorded error then stops later writes.
  out->used = 0;
  return ok;
}

bool PutThroughBuffer(OutputWriter* out, std::string_view bytes) {
  if (out->error != 0) return false;
  // An empty result may come without an address, which memcpy must not see.
  if (bytes.empty()) return true;
  // Until this first allocation the buffer has no room, which sends the inline Put here.
  if (out->buffer.empty()) out->buffer.resize(kWriteBuffer);
  if (bytes.size() > out->buffer.size() - out->used) {
    if (!Flush(out)) return false;
    // With 200000 bytes buffered, a piece of 100000 exceeds the 62144 left: the buffer is flushed
    // and the piece copied into it. From 262144 bytes on, it bypasses the buffer, after the flush
    // so that order holds.
    if (bytes.size() >= out->buffer.size()) return WriteAll(out, bytes.data(), bytes.size());
  }
  std::memcpy(out->buffer.data() + out->used, bytes.data(), bytes.size());
  out->used += bytes.size();
  return true;
}

bool PutWithEnd(OutputWriter* out, std::string_view text, std::string_view end) {
  if (!end.empty() && !text.empty() && text.data() + text.size() == end.data()) {
    return Put(out, std::string_view(text.data(), text.size() + end.size()));
  }
  return Put(out, text) && Put(out, end);
}

}  // namespace qor
