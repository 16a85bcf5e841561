// The replacement's copy of runs: every length 0..300 from a source that
// ends against an unreadable page into a destination with guard bytes on
// both sides, so a move that reads past the run or writes outside the n
// bytes shows; the spilling copy gets kCopySpill bytes of room past both.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "operations/wide_copy.h"
#include "tests/sjis/guarded_pages.h"

namespace {

TEST(WideCopy, EveryLengthStaysInsideBothSides) {
  constexpr std::uint8_t kGuard = 0xEE;
  for (std::uint32_t n = 0; n <= 300; ++n) {
    std::string bytes(n, '\0');
    for (std::uint32_t i = 0; i < n; ++i) bytes[i] = static_cast<char>(i * 7 + 1);
    const GuardedBytes source(bytes);
    for (std::uint32_t shift : {0u, 1u, 15u}) {
      std::vector<std::uint8_t> destination(n + 64, kGuard);
      CopyBytes(destination.data() + 32 + shift, source.data(), n);
      for (std::uint32_t i = 0; i < destination.size(); ++i) {
        const bool inside = i >= 32 + shift && i < 32 + shift + n;
        const std::uint8_t expected =
            inside ? static_cast<std::uint8_t>(bytes[i - 32 - shift]) : kGuard;
        ASSERT_EQ(destination[i], expected) << "n " << n << " shift " << shift << " byte " << i;
      }
    }
  }
}

TEST(WideCopy, SpillingCopyStaysInsideItsRoom) {
  constexpr std::uint8_t kGuard = 0xEE;
  for (std::uint32_t n = 0; n <= 300; ++n) {
    // The run, then the room it may read, against the unreadable page.
    std::string bytes(n + kCopySpill, '\0');
    for (std::uint32_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + 1);
    const GuardedBytes source(bytes);
    for (std::uint32_t shift : {0u, 1u, 15u}) {
      std::vector<std::uint8_t> destination(n + kCopySpill + 64, kGuard);
      std::uint8_t* const start = destination.data() + 32 + shift;
      CopyBytesSpilling(start, source.data(), n);
      for (std::uint32_t i = 0; i < destination.size(); ++i) {
        const std::uint8_t* const at = destination.data() + i;
        if (at >= start && at < start + n) {
          ASSERT_EQ(*at, static_cast<std::uint8_t>(bytes[i - 32 - shift]))
              << "n " << n << " shift " << shift << " byte " << i;
        } else if (at < start || at >= start + n + kCopySpill) {
          ASSERT_EQ(*at, kGuard) << "n " << n << " shift " << shift << " byte " << i;
        }
      }
    }
  }
}

}  // namespace
