// The library's out-of-memory status after a replacement, told apart: a
// result past what a host string holds, or a real lack of memory. (Run
// end to end, the first needs the library to fill 4 GiB before it fails.)
#include <gtest/gtest.h>

#include <string>

#include "tools/qor/string_commands.h"

namespace {

TEST(OutOfMemoryMessage, SaysWhenTheResultWouldPassAHostStringsLimit) {
  const struct {
    const char* name;
    std::uint64_t sourceLength;
    std::uint64_t matches;
    std::uint32_t oldLength;
    std::uint32_t newLength;
    std::string message;
  } kCases[] = {
      {"1 MiB of a, each by 4 KiB: 4 GiB", 1 << 20, 1 << 20, 1, 4096,
       "the result would be 4294967296 bytes and pass 4294967295 bytes"},
      {"exactly the limit still fits", 4294967295u - 4095u * 2, 2, 1, 4096,
       "the library ran out of memory"},
      {"one byte past", 4294967296u - 4095u * 2, 2, 1, 4096,
       "the result would be 4294967296 bytes"},
      {"a shrinking replacement never passes", 4294967295u, 1000, 5, 1,
       "the library ran out of memory"},
      {"no match (field, count)", 100, 0, 0, 0, "the library ran out of memory"},
  };
  for (const auto& c : kCases) {
    const std::string message =
        qor::OutOfMemoryMessage(c.sourceLength, c.matches, c.oldLength, c.newLength);
    EXPECT_EQ(message.rfind(c.message, 0), 0u) << c.name << ": " << message;
  }
}

}  // namespace
