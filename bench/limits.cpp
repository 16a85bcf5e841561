// The limit searches; see limits.h. memmem is a GNU extension, which every
// C library the benchmarks build with has.
#include "bench/limits.h"

#include <cstring>

namespace bench {

std::size_t MemchrCount(std::string_view text, char byte) {
  std::size_t count = 0;
  std::size_t offset = 0;
  while (offset < text.size()) {
    const void* hit = std::memchr(text.data() + offset, byte, text.size() - offset);
    if (hit == nullptr) break;
    ++count;
    offset = static_cast<std::size_t>(static_cast<const char*>(hit) - text.data()) + 1;
  }
  return count;
}

std::size_t MemmemCount(std::string_view text, std::string_view pattern) {
  std::size_t count = 0;
  std::size_t offset = 0;
  while (text.size() - offset >= pattern.size()) {
    const void* hit =
        memmem(text.data() + offset, text.size() - offset, pattern.data(), pattern.size());
    if (hit == nullptr) break;
    ++count;
    offset = static_cast<std::size_t>(static_cast<const char*>(hit) - text.data()) + pattern.size();
  }
  return count;
}

std::size_t NaiveCount(std::string_view text, std::string_view pattern) {
  std::size_t count = 0;
  for (std::size_t i = 0; text.size() - i >= pattern.size();) {
    if (text.compare(i, pattern.size(), pattern) == 0) {
      ++count;
      i += pattern.size();
    } else {
      ++i;
    }
  }
  return count;
}

}  // namespace bench
