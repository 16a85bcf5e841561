// Converting output for a terminal; see display_conversion.h. Runs of
// characters go to iconv whole; where it stops at a byte it cannot convert,
// that character is written as \xNN escapes and the run goes on after it.
// Characters are told apart by the library's own byte rules, so a character
// is escaped whole or converted whole, never one byte of it alone.
#include "tools/qor/display_conversion.h"

#include <langinfo.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>

#include "sjis/byte_rules.h"
#include "tools/qor/output_writer.h"
#include "tools/qor/pattern_argument.h"

namespace qor {
namespace {

constexpr const char* kSourceCode = "CP932";

std::uint8_t ByteAt(std::string_view text, std::size_t i) {
  return static_cast<std::uint8_t>(text[i]);
}

// The length of the character at text[i]: 2 for a lead byte followed by a
// trail byte, else 1.
std::size_t CharacterLength(std::string_view text, std::size_t i) {
  return i + 1 < text.size() && LeadByte(ByteAt(text, i)) && TrailByte(ByteAt(text, i + 1)) ? 2 : 1;
}

void AppendEscapes(std::string* out, std::string_view bytes) {
  for (char c : bytes) {
    char escape[8];
    std::snprintf(escape, sizeof escape, "\\x%02X",
                  static_cast<unsigned>(static_cast<std::uint8_t>(c)));
    *out += escape;
  }
}

// Converts text, whose characters are all whole, onto the end of *out.
void ConvertWhole(iconv_t cd, std::string_view text, std::string* out) {
  std::size_t done = 0;
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  while (done < text.size()) {
    char* in = const_cast<char*>(text.data() + done);
    std::size_t inLeft = text.size() - done;
    const std::size_t start = out->size();
    // Four bytes out for each byte in is more than UTF-8 takes for CP932.
    out->resize(start + inLeft * 4 + 16);
    char* to = out->data() + start;
    std::size_t outLeft = out->size() - start;
    const std::size_t result = iconv(cd, &in, &inLeft, &to, &outLeft);
    out->resize(out->size() - outLeft);
    done = text.size() - inLeft;
    if (result != static_cast<std::size_t>(-1) || errno == E2BIG) continue;
    // A character iconv cannot take (EILSEQ, or EINVAL for a lone lead
    // byte at the very end): shown as its bytes.
    const std::size_t length = CharacterLength(text, done);
    AppendEscapes(out, text.substr(done, length));
    done += length;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
}

}  // namespace

DisplayConverter::~DisplayConverter() {
  if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
}

bool ConvertsForDisplay(ConvertWhen when, bool terminal, std::string_view codesetName) {
  if (when != ConvertWhen::Auto) return when == ConvertWhen::Always;
  return terminal && !CodesetOfArguments(codesetName).shiftJis;
}

bool OpenDisplayConverter(DisplayConverter* converter, std::string_view codesetName,
                          std::string* error) {
  const ArgumentCodeset codeset = CodesetOfArguments(codesetName);
  const std::string target = codeset.shiftJis ? std::string(kSourceCode) : codeset.iconvName;
  converter->cd = iconv_open(target.c_str(), kSourceCode);
  if (converter->cd == reinterpret_cast<iconv_t>(-1)) {
    *error = "this system's iconv cannot convert " + std::string(kSourceCode) + " to " + target +
             " for display; use --convert=never";
    return false;
  }
  return true;
}

const std::string& ConvertPiece(DisplayConverter* converter, std::string_view piece, bool last) {
  std::string& out = converter->converted;
  out.clear();
  std::string joined;
  if (!converter->held.empty()) {
    joined = converter->held;
    joined.append(piece);
    piece = joined;
    converter->held.clear();
  }
  // ASCII goes through unconverted, which is nearly all of most output.
  std::size_t i = 0;
  while (i < piece.size()) {
    std::size_t ascii = i;
    while (ascii < piece.size() && ByteAt(piece, ascii) < 0x80) ++ascii;
    out.append(piece.substr(i, ascii - i));
    if (ascii == piece.size()) break;
    std::size_t end = ascii;
    std::size_t lastLength = 0;
    while (end < piece.size() && ByteAt(piece, end) >= 0x80) {
      lastLength = CharacterLength(piece, end);
      end += lastLength;
    }
    std::string_view run = piece.substr(ascii, end - ascii);
    // A lead byte at the very end may have its second byte in the next
    // piece: it waits for it.
    if (end == piece.size() && !last && lastLength == 1 && LeadByte(ByteAt(piece, end - 1))) {
      converter->held.assign(1, piece.back());
      run.remove_suffix(1);
    }
    ConvertWhole(converter->cd, run, &out);
    i = end;
  }
  return out;
}

std::string NameInDisplay(const OutputWriter& out, const std::string& name) {
  if (out.display == nullptr) return name;
  const ArgumentRules rules{false, false, CodesetOfArguments(nl_langinfo(CODESET))};
  std::string bytes;
  std::string error;
  return ArgumentBytes(name, rules, "the name", &bytes, &error) ? bytes : name;
}

bool SetUpDisplay(ConvertWhen when, int fd, DisplayConverter* converter, OutputWriter* out,
                  std::string* error) {
  const char* codeset = nl_langinfo(CODESET);
  if (!ConvertsForDisplay(when, isatty(fd) == 1, codeset)) return true;
  if (!OpenDisplayConverter(converter, codeset, error)) return false;
  out->display = converter;
  return true;
}

}  // namespace qor
