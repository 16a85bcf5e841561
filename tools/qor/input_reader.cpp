// The inputs; see input_reader.h. A read buffer grows only while one line is
// longer than what it holds, so streaming costs one read chunk plus the
// longest line, and never more than the longest line accepted.
#include "tools/qor/input_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace qor {
namespace {

// The room asked for in a pipe that qor reads: the most that the system
// lets any user ask for by default.
constexpr int kPipeBytes = 1024 * 1024;

// One read, retried when a signal interrupts it; -1 with errno on failure.
ssize_t ReadSome(int fd, char* into, std::size_t size) {
  for (;;) {
    const ssize_t got = read(fd, into, size);
    if (got >= 0 || errno != EINTR) return got;
  }
}

std::string LineTooLong(std::uint64_t lineNumber, std::uint64_t limit) {
  return "line " + std::to_string(lineNumber) + ": longer than " + std::to_string(limit) +
         " bytes, the most a host string holds";
}

}  // namespace

std::string TooLongForAHostString(std::uint64_t size) {
  return std::to_string(size) + " bytes is more than a host string holds (" +
         std::to_string(kMaxSourceLength) + " bytes)";
}

std::vector<Input> InputsOf(const std::vector<std::string>& operands) {
  std::vector<Input> inputs;
  for (const std::string& operand : operands) inputs.push_back({operand, operand == "-"});
  if (inputs.empty()) inputs.push_back({"-", true});
  return inputs;
}

bool OpenInput(const Input& input, OpenedInput* opened, std::string* reason) {
  *opened = OpenedInput{};
  int fd = STDIN_FILENO;
  if (!input.standardInput) {
    do {
      fd = open(input.name.c_str(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
      *reason = std::strerror(errno);
      return false;
    }
  }
  opened->fd = fd;
  struct stat info;
  if (fstat(fd, &info) != 0) {
    *reason = std::strerror(errno);
    CloseInput(input, opened);
    return false;
  }
  if (S_ISDIR(info.st_mode)) {
    *reason = std::strerror(EISDIR);
    CloseInput(input, opened);
    return false;
  }
  // A pipe holds 64 KiB unless asked for more, and a writer that fills it
  // waits for qor to read it: at a megabyte, a gigabyte passes 2 to 4 times
  // faster, with that many fewer turns between the two. Where the system
  // allows less, the pipe stays as it is.
  if (S_ISFIFO(info.st_mode)) fcntl(fd, F_SETPIPE_SZ, kPipeBytes);
  opened->regular = S_ISREG(info.st_mode);
  opened->size = opened->regular ? static_cast<std::uint64_t>(info.st_size) : 0;
  opened->device = info.st_dev;
  opened->inode = info.st_ino;
  return true;
}

void CloseInput(const Input& input, OpenedInput* opened) {
  if (!input.standardInput && opened->fd >= 0) close(opened->fd);
  opened->fd = -1;
}

bool IsStandardOutput(const OpenedInput& opened) {
  struct stat output;
  if (!opened.regular || fstat(STDOUT_FILENO, &output) != 0 || !S_ISREG(output.st_mode))
    return false;
  return output.st_dev == opened.device && output.st_ino == opened.inode;
}

namespace {

// Hands out the line that ends just past lineEnd (past its LF, or at the
// input's end with found false). Error when its text passes the limit.
ReadResult TakeLine(LineReader* reader, std::size_t lineEnd, bool found, Line* line,
                    std::string* error) {
  const char* base = reader->buffer.data();
  // Without an LF the line runs to the end of the input, and a CR there is
  // text: only CRLF and LF end a line.
  std::size_t textEnd = lineEnd;
  if (found) {
    --textEnd;
    if (reader->lineEnd == '\n' && textEnd > reader->start && base[textEnd - 1] == '\r') --textEnd;
  }
  ++reader->lineNumber;
  if (static_cast<std::uint64_t>(textEnd - reader->start) > reader->maxLine) {
    *error = LineTooLong(reader->lineNumber, reader->maxLine);
    return ReadResult::Error;
  }
  line->text = std::string_view(base + reader->start, textEnd - reader->start);
  line->end = std::string_view(base + textEnd, lineEnd - textEnd);
  reader->start = lineEnd;
  reader->scanned = 0;
  return ReadResult::Line;
}

// Makes room for `want` more bytes after the pending ones: lines already
// handed out are dropped first, and only then may the buffer grow.
bool MakeRoom(LineReader* reader, std::size_t want, std::uint64_t lineRoom, std::string* error) {
  const std::size_t pending = reader->filled - reader->start;
  if (reader->buffer.size() - reader->filled >= want) return true;
  if (reader->start > 1) {
    char* base = reader->buffer.data();
    std::memmove(base + 1, base + reader->start, pending);
    reader->start = 1;
    reader->filled = 1 + pending;
  }
  if (reader->buffer.size() - reader->filled >= want) return true;
  // Doubling keeps a long line to a few reallocations, which move a large
  // block's pages instead of copying them, and the room not yet read into
  // is never touched; the cap keeps the buffer to one longest line.
  const std::uint64_t grown = std::max<std::uint64_t>(
      2 * static_cast<std::uint64_t>(reader->buffer.size()), reader->filled + want);
  const auto size = static_cast<std::size_t>(std::min<std::uint64_t>(grown, 1 + lineRoom));
  if (reader->buffer.Resize(size)) return true;
  *error = "line " + std::to_string(reader->lineNumber + 1) + ": not enough memory for " +
           std::to_string(pending) + " bytes";
  return false;
}

// One read into the room after the pending bytes, never past the room of
// the one line they begin.
bool ReadMore(LineReader* reader, std::uint64_t lineRoom, std::string* error) {
  const std::size_t pending = reader->filled - reader->start;
  const std::size_t room = static_cast<std::size_t>(
      std::min<std::uint64_t>(reader->buffer.size() - reader->filled, lineRoom - pending));
  const ssize_t got = ReadSome(reader->fd, reader->buffer.data() + reader->filled, room);
  if (got < 0) {
    *error = std::strerror(errno);
    return false;
  }
  if (got == 0) reader->atEnd = true;
  if (reader->lineNumber == 0 && reader->firstRead == 0)
    reader->firstRead = static_cast<std::size_t>(got);
  reader->filled += static_cast<std::size_t>(got);
  return true;
}

}  // namespace

ReadResult NextLine(LineReader* reader, Line* line, std::string* error) {
  // The most bytes one line may occupy: its text and a CRLF.
  const std::uint64_t lineRoom = reader->maxLine + 2;
  if (reader->buffer.empty() &&
      !reader->buffer.Resize(
          1 + static_cast<std::size_t>(std::min<std::uint64_t>(reader->chunk, lineRoom)))) {
    *error = "not enough memory for the read buffer";
    return ReadResult::Error;
  }
  for (;;) {
    const char* base = reader->buffer.data();
    const std::size_t from = reader->start + reader->scanned;
    const void* lf = from < reader->filled
                         ? std::memchr(base + from, reader->lineEnd, reader->filled - from)
                         : nullptr;
    if (lf != nullptr) {
      const auto end = static_cast<std::size_t>(static_cast<const char*>(lf) - base) + 1;
      return TakeLine(reader, end, true, line, error);
    }
    if (reader->atEnd) {
      if (reader->start == reader->filled) return ReadResult::End;
      return TakeLine(reader, reader->filled, false, line, error);
    }
    const std::size_t pending = reader->filled - reader->start;
    reader->scanned = pending;
    // Whatever follows, the text of this line is at least pending - 1 bytes
    // (the last may be the CR of a CRLF), so it is refused now, before the
    // buffer grows any further.
    if (static_cast<std::uint64_t>(pending) >= lineRoom) {
      *error = LineTooLong(reader->lineNumber + 1, reader->maxLine);
      return ReadResult::Error;
    }
    // Never read past the room of this one line: a line without an end
    // stops at the limit, not at what the next read brings.
    const std::size_t want =
        static_cast<std::size_t>(std::min<std::uint64_t>(reader->chunk, lineRoom - pending));
    if (!MakeRoom(reader, want, lineRoom, error) || !ReadMore(reader, lineRoom, error)) {
      return ReadResult::Error;
    }
  }
}

ReadResult NextLines(LineReader* reader, std::size_t maxBytes, Lines* lines, std::string* error) {
  const ReadResult read = NextLine(reader, &lines->first, error);
  if (read != ReadResult::Line) return read;
  const char* from = lines->first.text.data();
  const char* to = lines->first.end.data() + lines->first.end.size();
  const std::size_t taken = static_cast<std::size_t>(to - from);
  if (!lines->first.end.empty() && taken < maxBytes) {
    // The last line end among the bytes already read, within the room left.
    const char* base = reader->buffer.data();
    const std::size_t room = std::min(maxBytes - taken, reader->filled - reader->start);
    const void* last = memrchr(base + reader->start, reader->lineEnd, room);
    if (last != nullptr) {
      to = static_cast<const char*>(last) + 1;
      reader->start = static_cast<std::size_t>(to - base);
      reader->scanned = 0;
    }
  }
  lines->bytes = std::string_view(from, static_cast<std::size_t>(to - from));
  return ReadResult::Line;
}

std::string_view FirstBytes(const LineReader& reader) {
  // The first read landed at offset 1; it may have been moved to 1 again
  // since, and lines handed out do not change those bytes until then.
  return std::string_view(reader.buffer.data() + 1, std::min(reader.firstRead, reader.filled - 1));
}

bool ReadWhole(int fd, std::uint64_t maxLength, ReadBuffer* bytes, std::size_t* length,
               std::string* error) {
  std::size_t used = 1;  // the spare byte
  // A regular file gets a buffer of its size and two bytes, so that the
  // read that reports its end needs no larger buffer; anything else starts
  // at one chunk and doubles.
  std::size_t size = 1 + kReadChunk;
  struct stat info;
  if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
    if (static_cast<std::uint64_t>(info.st_size) > maxLength) {
      *error = TooLongForAHostString(static_cast<std::uint64_t>(info.st_size));
      return false;
    }
    size = static_cast<std::size_t>(info.st_size) + 2;
  }
  for (;;) {
    if (used == bytes->size() || bytes->empty()) {
      const std::size_t grown = bytes->empty() ? size : 2 * bytes->size();
      if (!bytes->Resize(grown)) {
        *error = "not enough memory to read " + std::to_string(used - 1) + " bytes and more";
        return false;
      }
    }
    const ssize_t got = ReadSome(fd, bytes->data() + used, bytes->size() - used);
    if (got < 0) {
      *error = std::strerror(errno);
      return false;
    }
    if (got == 0) break;
    used += static_cast<std::size_t>(got);
    if (static_cast<std::uint64_t>(used - 1) > maxLength) {
      *error = TooLongForAHostString(static_cast<std::uint64_t>(used - 1));
      return false;
    }
  }
  *length = used - 1;
  return true;
}

}  // namespace qor
