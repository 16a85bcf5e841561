// The inputs; see input_reader.h. A read buffer grows only while one line is
// longer than what it holds, so streaming costs one chunk plus the longest
// line. A line longer than a host string allows is refused as soon as the
// bytes read show it, before the library sees any of it.
#include "tools/qor/input_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace qor {
namespace {

std::string Reason(int code) {
  return std::strerror(code);
}

std::string TooLong(std::uint64_t size) {
  return std::to_string(size) + " bytes is more than a host string holds (" +
         std::to_string(kMaxSourceLength) + " bytes)";
}

// One read, retried when a signal interrupts it; -1 with errno on failure.
ssize_t ReadSome(int fd, char* into, std::size_t size) {
  for (;;) {
    const ssize_t got = read(fd, into, size);
    if (got >= 0 || errno != EINTR) return got;
  }
}

// Whether a regular file's size already shows that it cannot be one source.
bool FitsOneSource(const struct stat& info) {
  return !S_ISREG(info.st_mode) || static_cast<std::uint64_t>(info.st_size) <= kMaxSourceLength;
}

}  // namespace

std::vector<Input> InputsOf(const std::vector<std::string>& operands) {
  std::vector<Input> inputs;
  for (const std::string& operand : operands) inputs.push_back({operand, operand == "-"});
  if (inputs.empty()) inputs.push_back({"-", true});
  return inputs;
}

bool CheckInputs(const std::vector<Input>& inputs, bool whole, std::vector<std::string>* errors) {
  const std::size_t before = errors->size();
  for (const Input& input : inputs) {
    std::string error;
    const int fd = OpenInput(input, &error);
    if (fd < 0) {
      errors->push_back(error);
      continue;
    }
    struct stat info;
    if (fstat(fd, &info) != 0) {
      errors->push_back(input.name + ": " + Reason(errno));
    } else if (S_ISDIR(info.st_mode)) {
      errors->push_back(input.name + ": " + Reason(EISDIR));
    } else if (whole && !FitsOneSource(info)) {
      errors->push_back(input.name + ": " + TooLong(static_cast<std::uint64_t>(info.st_size)));
    }
    CloseInput(input, fd);
  }
  return errors->size() == before;
}

int OpenInput(const Input& input, std::string* error) {
  if (input.standardInput) return STDIN_FILENO;
  int fd = -1;
  do {
    fd = open(input.name.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) *error = input.name + ": " + Reason(errno);
  return fd;
}

void CloseInput(const Input& input, int fd) {
  if (!input.standardInput && fd >= 0) close(fd);
}

ReadResult NextLine(LineReader* reader, Line* line, std::string* error) {
  for (;;) {
    const char* base = reader->buffer.data();
    const std::size_t from = reader->start + reader->scanned;
    const void* lf =
        from < reader->filled ? std::memchr(base + from, '\n', reader->filled - from) : nullptr;
    if (lf != nullptr || (reader->atEnd && reader->start < reader->filled)) {
      // Without an LF the line runs to the end of the input, and a CR there
      // is text: only CRLF and LF end a line.
      const std::size_t lineEnd =
          lf != nullptr ? static_cast<std::size_t>(static_cast<const char*>(lf) - base) + 1
                        : reader->filled;
      std::size_t textEnd = lineEnd;
      if (lf != nullptr) {
        --textEnd;
        if (textEnd > reader->start && base[textEnd - 1] == '\r') --textEnd;
      }
      ++reader->lineNumber;
      if (static_cast<std::uint64_t>(textEnd - reader->start) > kMaxSourceLength) {
        *error = "line " + std::to_string(reader->lineNumber) + ": " +
                 TooLong(static_cast<std::uint64_t>(textEnd - reader->start));
        return ReadResult::Error;
      }
      line->text = std::string_view(base + reader->start, textEnd - reader->start);
      line->end = std::string_view(base + textEnd, lineEnd - textEnd);
      reader->start = lineEnd;
      reader->scanned = 0;
      return ReadResult::Line;
    }
    if (reader->atEnd) return ReadResult::End;

    const std::size_t pending = reader->filled - reader->start;
    reader->scanned = pending;
    // Whatever follows, the text of this line is at least pending - 1 bytes
    // (the last may be the CR of a CRLF), so it can be refused now, before
    // the buffer grows any further.
    if (static_cast<std::uint64_t>(pending) > kMaxSourceLength + 1) {
      *error = "line " + std::to_string(reader->lineNumber + 1) + ": " +
               TooLong(static_cast<std::uint64_t>(pending));
      return ReadResult::Error;
    }
    if (reader->buffer.size() - reader->filled < reader->chunk) {
      // Lines already handed out are dropped before the buffer may grow.
      if (reader->start > 0) {
        std::memmove(reader->buffer.data(), base + reader->start, pending);
        reader->start = 0;
        reader->filled = pending;
      }
      if (reader->buffer.size() - reader->filled < reader->chunk) {
        try {
          // resize grows the capacity geometrically: a long line costs a
          // few copies, not one per chunk.
          reader->buffer.resize(reader->filled + reader->chunk);
        } catch (const std::exception&) {
          *error = "line " + std::to_string(reader->lineNumber + 1) + ": not enough memory for " +
                   std::to_string(pending) + " bytes";
          return ReadResult::Error;
        }
      }
    }
    const ssize_t got = ReadSome(reader->fd, reader->buffer.data() + reader->filled, reader->chunk);
    if (got < 0) {
      *error = Reason(errno);
      return ReadResult::Error;
    }
    if (got == 0) reader->atEnd = true;
    reader->filled += static_cast<std::size_t>(got);
  }
}

bool ReadWhole(int fd, std::string* bytes, std::string* error) {
  bytes->clear();
  std::size_t used = 0;
  try {
    // A regular file gets a buffer of its size plus one byte, so that the
    // read that reports its end needs no larger buffer.
    struct stat info;
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
      if (!FitsOneSource(info)) {
        *error = TooLong(static_cast<std::uint64_t>(info.st_size));
        return false;
      }
      bytes->resize(static_cast<std::size_t>(info.st_size) + 1);
    }
    for (;;) {
      if (used == bytes->size()) bytes->resize(used + kReadChunk);
      const ssize_t got = ReadSome(fd, bytes->data() + used, bytes->size() - used);
      if (got < 0) {
        *error = Reason(errno);
        return false;
      }
      if (got == 0) break;
      used += static_cast<std::size_t>(got);
      if (static_cast<std::uint64_t>(used) > kMaxSourceLength) {
        *error = TooLong(static_cast<std::uint64_t>(used));
        return false;
      }
    }
  } catch (const std::exception&) {
    *error = "not enough memory to read " + std::to_string(used) + " bytes and more";
    return false;
  }
  bytes->resize(used);
  return true;
}

}  // namespace qor
