// Arguments to Shift_JIS bytes; see pattern_argument.h. Under --escapes the
// escapes are cut out before conversion, so every stretch handed to iconv is
// a piece of the typed text as it stands and an error can point into it. A
// lone backslash, or one followed by anything but x and two hex digits, t,
// n, r or a backslash, is an ordinary backslash.
#include "tools/qor/pattern_argument.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>

#include "sjis/byte_rules.h"
#include "tools/qor/quoting.h"
#include "tools/qor/utf8.h"

namespace qor {
namespace {

// The code for Windows' Shift_JIS in glibc's iconv (also known as
// Windows-31J): it has the NEC and IBM extensions that Japanese Windows
// software writes, which plain SHIFT_JIS lacks.
constexpr const char* kTargetCode = "CP932";

// A codeset name in upper case without - and _, so that "Shift_JIS",
// "shift-jis" and "SHIFTJIS" compare equal.
std::string Squeezed(std::string_view name) {
  std::string squeezed;
  for (char c : name) {
    if (c == '-' || c == '_') continue;
    squeezed += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  }
  return squeezed;
}

std::string Hint() {
  return "; give its bytes as \\xNN with --escapes, or use --raw";
}

std::string Named(std::string_view what, std::string_view typed) {
  return std::string(what) + " " + QuoteText(typed) + " ";
}

// One whole conversion of `text` with cd; false when iconv stops before the
// end (`*stoppedAt` then says where).
bool ConvertAll(iconv_t cd, std::string_view text, std::string* out, std::size_t* stoppedAt) {
  std::string input(text);
  char* in = input.data();
  std::size_t inLeft = input.size();
  // Four output bytes per input byte is more than any of these conversions
  // asks; E2BIG is still handled in case one decides otherwise.
  std::string output(input.size() * 4 + 8, '\0');
  std::size_t written = 0;
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  for (;;) {
    char* to = output.data() + written;
    std::size_t outLeft = output.size() - written;
    const std::size_t result = iconv(cd, &in, &inLeft, &to, &outLeft);
    written = output.size() - outLeft;
    if (result != static_cast<std::size_t>(-1)) break;
    if (errno == E2BIG) {
      output.resize(output.size() * 2);
      continue;
    }
    *stoppedAt = input.size() - inLeft;
    return false;
  }
  out->assign(output.data(), written);
  return true;
}

// The two directions of one conversion, opened once per argument.
struct Converter {
  iconv_t there = reinterpret_cast<iconv_t>(-1);  // typed codeset to CP932
  iconv_t back = reinterpret_cast<iconv_t>(-1);   // CP932 to the typed codeset
  Converter() = default;
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;
  ~Converter() {
    if (there != reinterpret_cast<iconv_t>(-1)) iconv_close(there);
    if (back != reinterpret_cast<iconv_t>(-1)) iconv_close(back);
  }
};

// Why a UTF-8 character was refused: no CP932 form at all, or one that
// reads back as another character.
std::string Utf8Refusal(std::string_view typed, std::string_view what, std::string_view character,
                        std::uint32_t codePoint, bool noForm, std::string_view readBack) {
  char detail[64];
  std::snprintf(detail, sizeof detail, " (U+%04X)", static_cast<unsigned>(codePoint));
  std::string message =
      Named(what, typed) + "cannot be converted to Shift_JIS: " + QuoteText(character) + detail;
  if (noForm) return message + " has no Shift_JIS form" + Hint();
  return message + " would become " + QuoteText(readBack) + ", another character, in Shift_JIS" +
         Hint();
}

// Appends the CP932 bytes of a UTF-8 stretch, character by character, so
// that a character whose bytes read back as another one is named.
bool ConvertUtf8(const Converter& converter, std::string_view typed, std::size_t offset,
                 std::size_t length, std::string_view what, std::string* bytes,
                 std::string* error) {
  std::size_t i = offset;
  while (i < offset + length) {
    const std::string_view rest = typed.substr(i, offset + length - i);
    std::uint32_t codePoint = 0;
    const std::size_t size = Utf8Sequence(rest, &codePoint);
    if (size == 0) {
      char detail[64];
      std::snprintf(detail, sizeof detail, "is not UTF-8 text (byte 0x%02X at offset %zu)",
                    static_cast<unsigned>(static_cast<std::uint8_t>(rest[0])), i);
      *error = Named(what, typed) + detail + Hint();
      return false;
    }
    const std::string_view character = rest.substr(0, size);
    std::string sjis;
    std::string readBack;
    std::size_t stopped = 0;
    if (!ConvertAll(converter.there, character, &sjis, &stopped)) {
      *error = Utf8Refusal(typed, what, character, codePoint, true, {});
      return false;
    }
    if (!ConvertAll(converter.back, sjis, &readBack, &stopped) || readBack != character) {
      *error = Utf8Refusal(typed, what, character, codePoint, false, readBack);
      return false;
    }
    bytes->append(sjis);
    i += size;
  }
  return true;
}

// Appends the CP932 bytes of a stretch in another codeset, checked by
// converting it back as a whole.
bool ConvertOther(const Converter& converter, const ArgumentCodeset& codeset,
                  std::string_view typed, std::size_t offset, std::size_t length,
                  std::string_view what, std::string* bytes, std::string* error) {
  const std::string_view stretch = typed.substr(offset, length);
  std::string sjis;
  std::string readBack;
  std::size_t stopped = 0;
  if (!ConvertAll(converter.there, stretch, &sjis, &stopped)) {
    char detail[96];
    std::snprintf(detail, sizeof detail, "cannot be converted from %s to Shift_JIS (at offset %zu)",
                  codeset.iconvName.c_str(), offset + stopped);
    *error = Named(what, typed) + detail + Hint();
    return false;
  }
  if (!ConvertAll(converter.back, sjis, &readBack, &stopped) || readBack != stretch) {
    *error = Named(what, typed) + "holds a character that would become another one in Shift_JIS" +
             Hint();
    return false;
  }
  bytes->append(sjis);
  return true;
}

// The length of the escape at typed[i] (a backslash) and the byte it gives:
// 4 for \xNN, 2 for \\ \t \n \r, 0 when the backslash stands for itself.
std::size_t EscapeAt(std::string_view typed, std::size_t i, char* escaped) {
  if (i + 1 < typed.size()) {
    switch (typed[i + 1]) {
      case '\\':
        *escaped = '\\';
        return 2;
      case 't':
        *escaped = '\t';
        return 2;
      case 'n':
        *escaped = '\n';
        return 2;
      case 'r':
        *escaped = '\r';
        return 2;
      default:
        break;
    }
  }
  if (i + 3 < typed.size() && typed[i + 1] == 'x') {
    const char* digits = typed.data() + i + 2;
    unsigned value = 0;
    const auto parsed = std::from_chars(digits, digits + 2, value, 16);
    if (parsed.ec == std::errc() && parsed.ptr == digits + 2) {
      *escaped = static_cast<char>(value);
      return 4;
    }
  }
  return 0;
}

}  // namespace

ArgumentCodeset CodesetOfArguments(std::string_view codesetName) {
  const std::string name = Squeezed(codesetName);
  for (const char* sjis : {"SHIFTJIS", "SJIS", "CP932", "WINDOWS31J", "MSKANJI", "IBM943"}) {
    if (name == sjis) return {true, {}, false};
  }
  if (name == "UTF8") return {false, "UTF-8", false};
  for (const char* ascii : {"", "ANSIX3.41968", "ASCII", "USASCII"}) {
    if (name == ascii) return {false, "UTF-8", true};
  }
  return {false, std::string(codesetName), false};
}

bool ArgumentBytes(std::string_view typed, const ArgumentRules& rules, std::string_view what,
                   std::string* bytes, std::string* error) {
  bytes->clear();
  ArgumentCodeset codeset = rules.codeset;
  if (rules.raw || (codeset.bytesUnlessUtf8 && !WellFormedUtf8(typed))) {
    codeset.shiftJis = true;  // the bytes as typed, and read as Shift_JIS
  }
  Converter converter;
  if (!codeset.shiftJis) {
    converter.there = iconv_open(kTargetCode, codeset.iconvName.c_str());
    converter.back = iconv_open(codeset.iconvName.c_str(), kTargetCode);
    if (converter.there == reinterpret_cast<iconv_t>(-1) ||
        converter.back == reinterpret_cast<iconv_t>(-1)) {
      *error = "this system's iconv cannot convert " + codeset.iconvName + " to " + kTargetCode +
               "; use --raw";
      return false;
    }
  }
  const bool utf8 = codeset.iconvName == "UTF-8";
  const auto convert = [&](std::size_t offset, std::size_t length) {
    if (length == 0) return true;
    if (codeset.shiftJis) {
      bytes->append(typed.substr(offset, length));
      return true;
    }
    return utf8 ? ConvertUtf8(converter, typed, offset, length, what, bytes, error)
                : ConvertOther(converter, codeset, typed, offset, length, what, bytes, error);
  };
  if (!rules.escapes) return convert(0, typed.size());
  // Escaped bytes are not text: they go in as they are, and only the
  // stretches between them are converted. In Shift_JIS the 5C of 表 is
  // not a backslash: the walk steps over double-byte characters whole.
  std::size_t runStart = 0;
  std::size_t i = 0;
  while (i < typed.size()) {
    if (codeset.shiftJis && i + 1 < typed.size() && LeadByte(static_cast<std::uint8_t>(typed[i])) &&
        TrailByte(static_cast<std::uint8_t>(typed[i + 1]))) {
      i += 2;
      continue;
    }
    char escaped = 0;
    const std::size_t escapeLength = typed[i] == '\\' ? EscapeAt(typed, i, &escaped) : 0;
    if (escapeLength == 0) {
      ++i;
      continue;
    }
    if (!convert(runStart, i - runStart)) return false;
    bytes->push_back(escaped);
    i += escapeLength;
    runStart = i;
  }
  return convert(runStart, i - runStart);
}

bool SearchedArgumentBytes(std::string_view typed, const ArgumentRules& rules,
                           std::string_view what, std::string* bytes, std::string* error) {
  if (!ArgumentBytes(typed, rules, what, bytes, error)) return false;
  if (rules.raw) return true;
  // The characters of the text, as the library reads them: a lead byte
  // followed by a trail byte is one character, any other byte stands alone.
  std::size_t i = 0;
  const std::size_t size = bytes->size();
  const auto at = [&](std::size_t k) { return static_cast<std::uint8_t>((*bytes)[k]); };
  while (i + 1 < size) i += (LeadByte(at(i)) && TrailByte(at(i + 1))) ? 2 : 1;
  if (i + 1 != size || !LeadByte(at(i))) return true;
  char detail[96];
  std::snprintf(detail, sizeof detail, "ends in 0x%02X, a lead byte without its second byte",
                static_cast<unsigned>(at(i)));
  *error = Named(what, typed) + detail +
           ": it would match the first byte of a double-byte character and split it; give the "
           "whole character, or use --raw";
  return false;
}

std::string NewlineWarning(std::string_view bytes, std::string_view typed, std::string_view what,
                           bool wholeExists) {
  if (bytes.find('\n') == std::string_view::npos) return {};
  std::string warning = "warning: " + Named(what, typed) +
                        "holds a newline, which never occurs inside a line, so it cannot match";
  if (wholeExists) warning += "; use -w (--whole) to take each input as one text";
  return warning;
}

}  // namespace qor
