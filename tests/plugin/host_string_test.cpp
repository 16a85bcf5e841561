// The host string accessors on records built here by hand, as a host with
// other storage would build them.
#include <gtest/gtest.h>

#include "plugin/host_string.h"

namespace {

TEST(HostStringAccess, NullReferenceReadsAsTheEmptyText) {
  EXPECT_EQ(HostStringLength(nullptr), 0u);
  const std::uint8_t* text = HostStringText(nullptr);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text[0], 0);
}

TEST(HostStringAccess, TextStartsOneByteIntoTheHostBuffer) {
  const char buffer[] = "\x7Fxyz";
  HostString s{0xFFFFFFFFu, buffer, 0xFFFFFFFFu, 3};
  EXPECT_EQ(HostStringLength(&s), 3u);
  EXPECT_EQ(HostStringText(&s), reinterpret_cast<const std::uint8_t*>(buffer) + 1);
}

TEST(HostStringAccess, HostWordsAreNeverReadAsLength) {
  const char buffer[] =
      "\x00"
      "ab";
  HostString s{123, buffer, 456, 0};
  EXPECT_EQ(HostStringLength(&s), 0u);
}

}  // namespace
