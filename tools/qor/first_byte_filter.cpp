// The first-byte filter; see first_byte_filter.h.
#include "tools/qor/first_byte_filter.h"

#include <cstring>

namespace qor {

FirstByteFilter MakeFirstByteFilter(std::string_view pattern, bool lettersFold) {
  FirstByteFilter filter;
  if (pattern.empty()) return filter;
  filter.filters = true;
  filter.first = static_cast<unsigned char>(pattern[0]);
  filter.other = filter.first;
  // Folding is A..Z with a..z and nothing else, whatever the locale.
  constexpr unsigned char kCaseBit = 0x20;
  const unsigned char lower = filter.first | kCaseBit;
  if (lettersFold && lower >= 'a' && lower <= 'z') {
    filter.other = static_cast<unsigned char>(filter.first ^ kCaseBit);
  }
  return filter;
}

bool MayHoldMatch(const FirstByteFilter& filter, std::string_view text) {
  if (!filter.filters) return true;
  // An empty text may come without an address, which memchr must not see.
  if (text.empty()) return false;
  if (std::memchr(text.data(), filter.first, text.size()) != nullptr) return true;
  return filter.other != filter.first &&
         std::memchr(text.data(), filter.other, text.size()) != nullptr;
}

}  // namespace qor
