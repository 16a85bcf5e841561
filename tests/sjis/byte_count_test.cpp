// The byte count of a prepared one-byte search with every kernel this CPU
// has, against a plain count.
#include <gtest/gtest.h>

#include <string>

#include "sjis/engine.h"
#include "tests/sjis/engine_test_support.h"

namespace {

// Counts raw bytes with no regard to character boundaries: 0x81 counts as a lead or a trail byte
// alike.
TEST(ByteCount, RandomSourcesFromSeveralStarts) {
  for (std::uint64_t seed = 1; seed <= 40; ++seed) {
    Rng rng(seed);
    const std::string source = RandomSjisText(rng, rng.Below(3000));
    for (std::uint8_t byte :
         {std::uint8_t{0x2C}, std::uint8_t{0x81}, std::uint8_t{0xFF}, std::uint8_t{0x00}}) {
      for (ScanKernel kernel : AvailableKernels()) {
        const KernelScope scope(kernel);
        const ExactCopy sourceCopy(source);
        const std::string patternBytes(1, static_cast<char>(byte));
        const ExactCopy pattern(patternBytes);
        PreparedSearch search;
        // One prepared search serves all the starts below, so a count must leave it usable for the
        // next.
        PrepareSearch(&search, pattern.data(), 1, false);
        for (std::uint32_t start : {0u, 1u, 7u, 33u}) {
          // Keeps the unsigned size() - start from wrapping on short sources; start equal to the
          // size passes and must count 0.
          if (start > sourceCopy.size()) continue;
          std::uint32_t expectedFrom = 0;
          // Without the cast, 0x81 in a signed char would be negative and never equal byte.
          for (std::size_t i = start; i < source.size(); ++i)
            expectedFrom += static_cast<std::uint8_t>(source[i]) == byte ? 1u : 0u;
          ASSERT_EQ(
              CountPreparedByte(&search, sourceCopy.data() + start, sourceCopy.size() - start),
              expectedFrom)
              << ScanKernelName(kernel) << " seed " << seed << " byte " << unsigned{byte};
        }
      }
    }
  }
}

// Runs of one byte longer than a lane can count before it is summed.
TEST(ByteCount, LongRuns) {
  // 255 * 16 = 4080 bytes bring each 8-bit lane of a 16-byte vector to exactly 255; 255 * 128 + 17
  // = 32657 leaves an odd tail; 70000 exceeds 16 bits.
  for (std::uint32_t length : {255u * 16, 255u * 128 + 17, 70000u}) {
    const ExactCopy source(std::string(length, ','));
    const ExactCopy pattern(std::string(","));
    for (ScanKernel kernel : AvailableKernels()) {
      const KernelScope scope(kernel);
      PreparedSearch search;
      PrepareSearch(&search, pattern.data(), 1, false);
      EXPECT_EQ(CountPreparedByte(&search, source.data(), source.size()), length)
          << ScanKernelName(kernel);
    }
  }
}

}  // namespace
