// Reading the inputs: each opened once, just before its turn, and that
// descriptor kept until it is done (a named pipe must not be opened twice);
// lines streamed through a buffer that holds big reads and hands out views
// into it; a whole input read at once. A line ends at LF or CRLF; a CR not
// followed by LF is text, and a last line may have no end at all. Every
// text handed out has one spare byte in front of it, where a host string
// keeps its host byte, so it can be given to the library without a copy.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qor {

// The longest text a host string can hold: its length is a 32-bit count.
inline constexpr std::uint64_t kMaxSourceLength = UINT32_MAX;

// How many bytes each read asks for: pipes and terminals give what they
// have, regular files are read in big pieces.
inline constexpr std::size_t kReadChunk = 64 * 1024;
inline constexpr std::size_t kFileReadChunk = 1024 * 1024;

// One input as the user named it: "-" is standard input.
struct Input {
  std::string name;  // as given, for messages
  bool standardInput = false;
};

// The inputs of the operands: standard input alone when there are none.
std::vector<Input> InputsOf(const std::vector<std::string>& operands);

// An input opened for reading, with what fstat said of it.
struct OpenedInput {
  int fd = -1;
  bool regular = false;    // a regular file: its size is known
  std::uint64_t size = 0;  // regular files only
  dev_t device = 0;
  ino_t inode = 0;
};

// Opens an input once (standard input is already open) and looks at it;
// false with the reason ("No such file or directory", "Is a directory")
// when it cannot be read. The caller names the input in its message.
bool OpenInput(const Input& input, OpenedInput* opened, std::string* reason);
void CloseInput(const Input& input, OpenedInput* opened);

// Whether standard output is the same regular file as this input (writing
// it while reading it would never end).
bool IsStandardOutput(const OpenedInput& opened);

// "N bytes is more than a host string holds (4294967295 bytes)".
std::string TooLongForAHostString(std::uint64_t size);

// One line: its text without the end, and the end ("\n", "\r\n" or "" for a
// last line without one). Both view the reader's buffer and stay valid until
// the next call of NextLine; text.data()[-1] is readable.
struct Line {
  std::string_view text;
  std::string_view end;
};

// The reader's bytes: a block from malloc that grows with realloc. A large
// block then grows by remapping its pages, so no second copy of a long line
// is ever resident, and the pages past what has been read are never
// touched, so room asked for ahead costs no memory until it is used.
class ReadBuffer {
 public:
  ReadBuffer() = default;
  ReadBuffer(const ReadBuffer&) = delete;
  ReadBuffer& operator=(const ReadBuffer&) = delete;
  ~ReadBuffer() { Forget(); }
  char* data() { return data_; }
  const char* data() const { return data_; }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  // Takes bytes that are not malloc's (a mapped file, memory shared with
  // qor) without ever freeing them or growing them.
  void Adopt(char* data, std::size_t size) {
    Forget();
    data_ = data;
    size_ = size;
    adopted_ = true;
  }
  // Frees its bytes (those from malloc) and holds none.
  void Forget() {
    if (!adopted_) std::free(data_);
    data_ = nullptr;
    size_ = 0;
    adopted_ = false;
  }
  void Swap(ReadBuffer& other) noexcept {
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
    std::swap(adopted_, other.adopted_);
  }
  // Grows or shrinks to size bytes, keeping those it had; false, with the
  // bytes kept as they were, when memory is short or the bytes were adopted.
  bool Resize(std::size_t size) {
    if (adopted_) return false;
    void* larger = std::realloc(data_, size);
    if (larger == nullptr) return false;
    data_ = static_cast<char*>(larger);
    size_ = size;
    return true;
  }

 private:
  char* data_ = nullptr;
  std::size_t size_ = 0;
  bool adopted_ = false;  // not malloc's
};

// The state of streaming one input line by line.
struct LineReader {
  // Fixed for the input.
  int fd = -1;
  std::size_t chunk = kReadChunk;            // bytes asked of each read
  std::uint64_t maxLine = kMaxSourceLength;  // the longest line text accepted
  char lineEnd = '\n';                       // LF (a CR before it is part of the end), or NUL
  // Moving. buffer[0] is the spare byte in front of the first line.
  ReadBuffer buffer;             // read bytes; [start, filled) not yet handed out
  std::size_t start = 1;         // the first byte of the next line
  std::size_t filled = 1;        // the end of the bytes read
  std::size_t scanned = 0;       // bytes from start already known to hold no LF
  bool atEnd = false;            // the input has reported its end
  std::uint64_t lineNumber = 0;  // of the line last handed out
  std::size_t firstRead = 0;     // how many bytes the first read gave
};

enum class ReadResult { Line, End, Error };

// Hands out the next line. Error, with a message, when a read fails or a line
// is longer than maxLine: such a line is refused as soon as the bytes read
// show it, with no more than maxLine + 2 bytes of it held, and before any of
// it is handed out.
ReadResult NextLine(LineReader* reader, Line* line, std::string* error);

// The next line, as NextLine gives it, and after it the complete lines that
// the buffer already holds, up to maxBytes in all: lines.bytes runs from the
// first line's text to the end of the last line's end. The reader's line
// number is the first line's; the caller adds the lines it walks.
struct Lines {
  Line first;
  std::string_view bytes;
};
ReadResult NextLines(LineReader* reader, std::size_t maxBytes, Lines* lines, std::string* error);

// The bytes of the first read, once NextLine has been called: what the
// input starts with.
std::string_view FirstBytes(const LineReader& reader);

// Reads the whole input into bytes, after one spare byte: the text is the
// *length bytes from bytes.data() + 1. The buffer grows as the line
// reader's does, never holding a second copy. Error when a read fails,
// memory is short or the input is longer than maxLength.
bool ReadWhole(int fd, std::uint64_t maxLength, ReadBuffer* bytes, std::size_t* length,
               std::string* error);

}  // namespace qor
