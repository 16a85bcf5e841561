// Arguments to Shift_JIS bytes; see pattern_argument.h. Escapes are cut out
// before conversion, so every stretch handed to iconv is a piece of the typed
// text as it stands and an error can point into it. A lone backslash, or one
// not followed by x and two hex digits, is an ordinary backslash.
#include "tools/qor/pattern_argument.h"

#include <iconv.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>

namespace qor {
namespace {

// The code for Windows' Shift_JIS in glibc's iconv (also known as
// Windows-31J): it has the NEC and IBM extensions that Japanese Windows
// software writes, which plain SHIFT_JIS lacks.
constexpr const char* kTargetCode = "CP932";

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The length of the well-formed UTF-8 sequence at the start of text and its
// code point, or 0 when the bytes are not UTF-8. Used only to word an error.
std::size_t Utf8Sequence(std::string_view text, std::uint32_t* codePoint) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
  if (text.empty()) return 0;
  const std::uint8_t lead = byte(0);
  std::size_t length = 0;
  std::uint32_t value = 0;
  std::uint32_t minimum = 0;
  if (lead < 0x80) {
    *codePoint = lead;
    return 1;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, value = lead & 0x1Fu, minimum = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, value = lead & 0x0Fu, minimum = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, value = lead & 0x07u, minimum = 0x10000;
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0u) != 0x80u) return 0;
    value = (value << 6) | (byte(i) & 0x3Fu);
  }
  if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
  *codePoint = value;
  return length;
}

// Why iconv stopped at `rest` (the unconverted part of the typed text that
// begins at offset `at`).
std::string Refusal(std::string_view typed, std::string_view what, std::string_view rest,
                    std::size_t at) {
  std::string message = std::string(what) + " '" + std::string(typed) + "' ";
  std::uint32_t codePoint = 0;
  const std::size_t length = Utf8Sequence(rest, &codePoint);
  char detail[96];
  if (length == 0) {
    std::snprintf(detail, sizeof detail, "is not UTF-8 text (byte 0x%02X at offset %zu)",
                  static_cast<unsigned>(static_cast<std::uint8_t>(rest[0])), at);
    message += detail;
  } else {
    std::snprintf(detail, sizeof detail, " (U+%04X) has no Shift_JIS form",
                  static_cast<unsigned>(codePoint));
    message +=
        "cannot be converted to Shift_JIS: '" + std::string(rest.substr(0, length)) + "'" + detail;
  }
  return message + "; give its bytes as \\xNN escapes, or use --raw";
}

// Appends the CP932 bytes of one stretch of typed text; `offset` is where the
// stretch begins in the typed text.
bool Convert(std::string_view typed, std::size_t offset, std::size_t length, std::string_view what,
             std::string* bytes, std::string* error) {
  if (length == 0) return true;
  iconv_t cd = iconv_open(kTargetCode, "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    *error = std::string("this system's iconv cannot convert UTF-8 to ") + kTargetCode +
             "; use --raw and \\xNN escapes";
    return false;
  }
  std::string input(typed.substr(offset, length));
  char* in = input.data();
  std::size_t inLeft = input.size();
  bool ok = true;
  // A double-byte character never takes more bytes than its UTF-8 form, so
  // one pass with an output as long as the input suffices; E2BIG is still
  // handled in case a conversion decides otherwise.
  std::string output(input.size() + 8, '\0');
  std::size_t written = 0;
  for (;;) {
    char* out = output.data() + written;
    std::size_t outLeft = output.size() - written;
    const std::size_t result = iconv(cd, &in, &inLeft, &out, &outLeft);
    written = output.size() - outLeft;
    if (result != static_cast<std::size_t>(-1)) break;
    if (errno == E2BIG) {
      output.resize(output.size() * 2);
      continue;
    }
    const std::size_t at = offset + (input.size() - inLeft);
    *error = Refusal(typed, what, typed.substr(at, length - (at - offset)), at);
    ok = false;
    break;
  }
  iconv_close(cd);
  if (ok) bytes->append(output.data(), written);
  return ok;
}

// The length of the escape at typed[i] (a backslash) and the byte it gives:
// 4 for \xNN, 2 for \\, 0 when the backslash stands for itself.
std::size_t EscapeAt(std::string_view typed, std::size_t i, char* escaped) {
  if (i + 1 < typed.size() && typed[i + 1] == '\\') {
    *escaped = '\\';
    return 2;
  }
  if (i + 3 < typed.size() && typed[i + 1] == 'x') {
    const int high = HexDigit(typed[i + 2]);
    const int low = HexDigit(typed[i + 3]);
    if (high >= 0 && low >= 0) {
      *escaped = static_cast<char>(high * 16 + low);
      return 4;
    }
  }
  return 0;
}

}  // namespace

bool ArgumentBytes(std::string_view typed, bool raw, std::string_view what, std::string* bytes,
                   std::string* error) {
  bytes->clear();
  if (raw) {
    bytes->assign(typed);
    return true;
  }
  // Escaped bytes are not text: they go in as they are, and only the
  // stretches between them pass through iconv.
  std::size_t runStart = 0;
  std::size_t i = 0;
  while (i < typed.size()) {
    char escaped = 0;
    const std::size_t escapeLength = typed[i] == '\\' ? EscapeAt(typed, i, &escaped) : 0;
    if (escapeLength == 0) {
      ++i;
      continue;
    }
    if (!Convert(typed, runStart, i - runStart, what, bytes, error)) return false;
    bytes->push_back(escaped);
    i += escapeLength;
    runStart = i;
  }
  return Convert(typed, runStart, typed.size() - runStart, what, bytes, error);
}

}  // namespace qor
