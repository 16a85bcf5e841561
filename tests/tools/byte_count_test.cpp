// The vector counts of a byte against a plain count, on both paths (AVX2,
// where the CPU has it, and 16-byte lanes), over every start and length of
// seeded random blocks, sparse and dense, and past the 255 blocks a lane
// holds before the lanes are added up.
#include "tools/qor/byte_count.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>

namespace {

std::uint64_t Plain(const std::string& text, std::size_t from, std::size_t length, char byte) {
  return static_cast<std::uint64_t>(
      std::count(text.begin() + static_cast<std::ptrdiff_t>(from),
                 text.begin() + static_cast<std::ptrdiff_t>(from + length), byte));
}

TEST(CountByte, AgreesWithAPlainCount) {
  const unsigned seed = std::random_device()();
  std::printf("seed %u\n", seed);
  std::mt19937 random(seed);
  for (const unsigned every : {2u, 7u, 100u}) {
    std::string text(300, '\0');
    for (char& c : text) c = random() % every == 0 ? '\n' : static_cast<char>(random() % 256);
    for (std::size_t from = 0; from < 40; ++from) {
      for (std::size_t length = 0; from + length <= text.size(); ++length) {
        for (const char byte : {'\n', '\x81'}) {
          const std::uint64_t want = Plain(text, from, length, byte);
          ASSERT_EQ(qor::CountByte(text.data() + from, length, byte), want)
              << from << " " << length;
          ASSERT_EQ(qor::CountByteInSixteens(text.data() + from, length, byte), want)
              << from << " " << length;
        }
      }
    }
  }
  // Every byte the one counted, over more than 255 vectors of each size.
  const std::string lines(32 * 255 * 3 + 17, '\n');
  EXPECT_EQ(qor::CountByte(lines.data(), lines.size(), '\n'), lines.size());
  EXPECT_EQ(qor::CountByteInSixteens(lines.data(), lines.size(), '\n'), lines.size());
}

}  // namespace
