// Quoting names for messages; see quoting.h. Printable UTF-8 passes as it
// is: a Japanese name stays readable on a UTF-8 terminal. Everything else
// that is not printable ASCII (C0 and C1 controls, DEL, stray bytes such as
// a Shift_JIS name's) is written as an octal escape.
#include "tools/qor/quoting.h"

#include <cstdint>
#include <cstdio>

namespace qor {
namespace {

bool NeedsNoQuotes(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         std::string_view("-_./,:+@%=").find(c) != std::string_view::npos;
}

// The length of a printable UTF-8 character of two or more bytes at the
// start of text (C1 controls U+0080..U+009F are not printable), else 0.
std::size_t PrintableUtf8(std::string_view text) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
  const std::uint8_t lead = byte(0);
  std::size_t length = 0;
  std::uint32_t value = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, value = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, value = lead & 0x0Fu;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, value = lead & 0x07u;
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0u) != 0x80u) return 0;
    value = (value << 6) | (byte(i) & 0x3Fu);
  }
  const std::uint32_t minimum = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
  if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
  return value >= 0xA0 ? length : 0;
}

}  // namespace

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
