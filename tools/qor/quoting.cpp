// Quoting names and typed texts for messages; see quoting.h. Printable
// UTF-8 passes as it is: a Japanese name stays readable on a UTF-8
// terminal. Everything else that is not printable ASCII (C0 and C1
// controls, DEL, stray bytes such as a Shift_JIS name's) is written as an
// escape: octal in a name, as the shell reads it back; \xNN in a typed
// text, as --escapes reads it back.
#include "tools/qor/quoting.h"

#include <langinfo.h>

#include <cstdint>
#include <cstdio>

#include "sjis/byte_rules.h"
#include "tools/qor/pattern_argument.h"
#include "tools/qor/utf8.h"

namespace qor {
namespace {

bool NeedsNoQuotes(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         std::string_view("-_./,:+@%=").find(c) != std::string_view::npos;
}

// The length of a printable UTF-8 character of two or more bytes at the
// start of text (C1 controls U+0080..U+009F are not printable), else 0.
std::size_t PrintableUtf8(std::string_view text) {
  std::uint32_t codePoint = 0;
  const std::size_t length = Utf8Sequence(text, &codePoint);
  return length >= 2 && codePoint >= 0xA0 ? length : 0;
}

// The length of a printable double-byte Shift_JIS character at the start
// of text, else 0.
std::size_t PrintableShiftJis(std::string_view text) {
  return text.size() >= 2 && LeadByte(static_cast<std::uint8_t>(text[0])) &&
                 TrailByte(static_cast<std::uint8_t>(text[1]))
             ? 2
             : 0;
}

void AppendHex(std::string* out, std::uint8_t byte) {
  char escape[8];
  std::snprintf(escape, sizeof escape, "\\x%02X", static_cast<unsigned>(byte));
  *out += escape;
}

}  // namespace

TextQuotes QuotesOfCodeset(std::string_view codesetName) {
  // The C locale's arguments are read as UTF-8 too, but its quotes are ASCII.
  const ArgumentCodeset codeset = CodesetOfArguments(codesetName);
  TextQuotes quotes;
  quotes.shiftJisText = codeset.shiftJis;
  quotes.curly = !codeset.shiftJis && codeset.iconvName == "UTF-8" && !codeset.bytesUnlessUtf8;
  return quotes;
}

std::string QuoteText(std::string_view text) {
  return QuoteText(text, QuotesOfCodeset(nl_langinfo(CODESET)));
}

std::string QuoteText(std::string_view text, const TextQuotes& quotes) {
  std::string quoted = quotes.curly ? "‘" : "'";
  std::size_t i = 0;
  while (i < text.size()) {
    const auto byte = static_cast<std::uint8_t>(text[i]);
    if (byte >= 0x20 && byte < 0x7F) {
      if (byte == '\\' || (byte == '\'' && !quotes.curly)) quoted += '\\';
      quoted += static_cast<char>(byte);
      ++i;
      continue;
    }
    if (byte == '\t' || byte == '\n' || byte == '\r') {
      quoted += byte == '\t' ? "\\t" : byte == '\n' ? "\\n" : "\\r";
      ++i;
      continue;
    }
    const std::string_view rest = text.substr(i);
    std::size_t length = 0;
    if (byte >= 0x80) {
      length = quotes.shiftJisText ? PrintableShiftJis(rest) : PrintableUtf8(rest);
    }
    if (length > 0) {
      quoted.append(rest.substr(0, length));
      i += length;
      continue;
    }
    AppendHex(&quoted, byte);
    ++i;
  }
  quoted += quotes.curly ? "’" : "'";
  return quoted;
}

std::string QuoteName(std::string_view name) {
  bool plain = !name.empty();
  for (char c : name) plain = plain && NeedsNoQuotes(c);
  if (plain) return std::string(name);

  std::string quoted;
  bool inQuotes = false;
  const auto open = [&] {
    if (!inQuotes) quoted += '\'';
    inQuotes = true;
  };
  const auto close = [&] {
    if (inQuotes) quoted += '\'';
    inQuotes = false;
  };
  std::size_t i = 0;
  while (i < name.size()) {
    const auto byte = static_cast<std::uint8_t>(name[i]);
    if (byte >= 0x20 && byte < 0x7F) {
      if (byte == '\'') {
        close();
        quoted += "\\'";
      } else {
        open();
        quoted += static_cast<char>(byte);
      }
      ++i;
      continue;
    }
    const std::size_t length = byte >= 0x80 ? PrintableUtf8(name.substr(i)) : 0;
    if (length > 0) {
      open();
      quoted.append(name.substr(i, length));
      i += length;
      continue;
    }
    close();
    char escape[8];
    std::snprintf(escape, sizeof escape, "$'\\%03o'", static_cast<unsigned>(byte));
    quoted += escape;
    ++i;
  }
  close();
  return quoted.empty() ? "''" : quoted;
}

}  // namespace qor
