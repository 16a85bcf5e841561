// Hex and HexDigits; see hex.h.
#include "reference/hex.h"

namespace model {
namespace {

void AppendByte(std::string* out, char c) {
  static const char kDigits[] = "0123456789ABCDEF";
  // Where char is signed, 0x81 would be negative and its shift would index before the table;
  // unsigned, it gives 8, then 1.
  const auto b = static_cast<unsigned char>(c);
  out->push_back(kDigits[b >> 4]);
  out->push_back(kDigits[b & 0x0F]);
}

}  // namespace

std::string Hex(std::string_view bytes) {
  std::string out = "{";
  for (char c : bytes) {
    // Only the brace is there before the first byte, so blanks fall between bytes alone.
    if (out.size() > 1) out.push_back(' ');
    AppendByte(&out, c);
  }
  return out + "}";
}

std::string HexDigits(std::string_view bytes) {
  std::string out;
  for (char c : bytes) AppendByte(&out, c);
  return out;
}

}  // namespace model
