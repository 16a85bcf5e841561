// Reading the inputs: the check of every named input before anything is read,
// lines streamed through a buffer that holds one read chunk and the line in
// progress, and a whole input read at once. A line ends at LF or CRLF; a CR
// not followed by LF is text, and a last line may have no end at all.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qor {

// The longest text a host string can hold: its length is a 32-bit count.
inline constexpr std::uint64_t kMaxSourceLength = UINT32_MAX;

// How many bytes each read asks for.
inline constexpr std::size_t kReadChunk = 64 * 1024;

// One input as the user named it: "-" is standard input.
struct Input {
  std::string name;  // as given, for messages
  bool standardInput = false;
};

// The inputs of the operands: standard input alone when there are none.
std::vector<Input> InputsOf(const std::vector<std::string>& operands);

// Checks that every named file can be opened for reading and is not a
// directory and, with whole, that none is longer than kMaxSourceLength. Gives
// false with one message per input that fails ("qor: FILE: reason").
bool CheckInputs(const std::vector<Input>& inputs, bool whole, std::vector<std::string>* errors);

// Opens an input; gives the descriptor, or -1 with a message.
int OpenInput(const Input& input, std::string* error);
void CloseInput(const Input& input, int fd);

// One line: its text without the end, and the end ("\n", "\r\n" or "" for a
// last line without one). Both view the reader's buffer and stay valid until
// the next call of NextLine.
struct Line {
  std::string_view text;
  std::string_view end;
};

// The state of streaming one input line by line.
struct LineReader {
  // Fixed for the input.
  int fd = -1;
  std::size_t chunk = kReadChunk;  // bytes asked of each read
  // Moving.
  std::vector<char> buffer;      // read bytes; [start, filled) not yet handed out
  std::size_t start = 0;         // the first byte of the next line
  std::size_t filled = 0;        // the end of the bytes read
  std::size_t scanned = 0;       // bytes from start already known to hold no LF
  bool atEnd = false;            // the input has reported its end
  std::uint64_t lineNumber = 0;  // of the line last handed out
};

enum class ReadResult { Line, End, Error };

// Hands out the next line. Error, with a message, when a read fails or a line
// is longer than kMaxSourceLength (such a line is refused before any of it is
// handed out).
ReadResult NextLine(LineReader* reader, Line* line, std::string* error);

// Reads the whole input. Error when a read fails or the input is longer than
// kMaxSourceLength.
bool ReadWhole(int fd, std::string* bytes, std::string* error);

}  // namespace qor
