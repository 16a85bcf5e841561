// Sizes that would pass the 32-bit limit. A host string's length word can say
// 4 GiB while its text is a few bytes against an unreadable page: the
// replacement must refuse the output buffer such a length asks for as out of
// memory, before it reads a byte of the text, rather than wrap the size to a
// small buffer and write far past it.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/robustness/robustness_support.h"

namespace {

constexpr std::uint32_t kMax = UINT32_MAX;

// A host string that claims length bytes; only its first real bytes exist,
// and the next byte is unreadable.
HostString* Claiming(const std::string& real, std::uint32_t length) {
  HostString* s = host::NewString(real, host::Placement::GuardPage);
  s->length = length;
  return s;
}

struct LimitCase {
  const char* name;
  bool firstOnly;
  std::uint32_t srcLen;  // the source's claimed length
  std::string old;
  std::uint32_t newLen;  // the new text's claimed length
};

// Every size the output buffer could ask for lies beyond 32 bits, so no
// request reaches the heap.
const LimitCase kBeyondTheLimit[] = {
    {"4 GiB source, growing by one", false, kMax, "ab", 3},
    {"4 GiB source, growing, first only", true, kMax, "ab", 3},
    {"4 GiB source, not growing: srcLen + 1", false, kMax, "ab", 0},
    {"4 GiB source, mode 5", false, kMax, "A\x83\x61", 4},
    {"source of 4 GiB - 2: not even a chunk of one unit fits", false, kMax - 1, "ab", 3},
    {"new text of 4 GiB - 2 on a short source", false, 3, "-", kMax - 1},
};

using SizeLimitTest = HostTest;

TEST_F(SizeLimitTest, OutputBufferBeyondFourGibIsOutOfMemory) {
  for (const LimitCase& row : kBeyondTheLimit) {
    SCOPED_TRACE(row.name);
    // The source's real bytes hold the old text, so that a scan that went
    // ahead would find work; beyond them the page is unreadable.
    HostString* source = Claiming(row.srcLen == 3 ? "a-b" : "x" + row.old, row.srcLen);
    HostString* newText = Claiming("n", row.newLen);
    HostString* result = row.firstOnly
                             ? host::Replace(source, host::NewString(row.old), newText)
                             : host::ReplaceAll(source, host::NewString(row.old), newText);
    EXPECT_EQ(result, nullptr);
    EXPECT_EQ(host::StrError(), -108);
    const host::CallRecord& call = host::State().calls[host::State().calls.size() - 2];
    if (host::AllocationSeam() != nullptr) {
      EXPECT_TRUE(RequestSizes(call).empty());
    }
    EXPECT_EQ(robust::SettingsProbe(), robust::kSettingsAtRest);
  }
}

TEST_F(SizeLimitTest, LargestSizeThatFitsIsAskedForUnwrapped) {
  REQUIRE_ALLOCATION_WATCH();
  // srcLen + 1 is exactly 2^32 - 1: asked for as it is, and refused here.
  host::SetFailureRule({.above = 1u << 20});
  HostString* source = Claiming("xab", kMax - 1);
  EXPECT_EQ(host::ReplaceAll(source, host::NewString("ab"), host::NewString("")), nullptr);
  host::SetFailureRule({});
  EXPECT_EQ(RequestSizes(host::LastCall()), std::vector<std::size_t>{kMax});
  EXPECT_EQ(host::StrError(), -108);
}

TEST_F(SizeLimitTest, LengthsNearTheLimitThatFitAreHalvedToWhatTheHeapGives) {
  REQUIRE_ALLOCATION_WATCH();
  // The chunks that would pass the limit are skipped, the largest ones that
  // fit are asked for and refused, down to a single growth unit.
  host::SetFailureRule({.above = 1u << 20});
  HostString* source = Claiming("xab", kMax - 100);
  EXPECT_EQ(host::ReplaceAll(source, host::NewString("ab"), host::NewString("abc")), nullptr);
  host::SetFailureRule({});
  const std::vector<std::size_t> expected = {kMax - 35, kMax - 67, kMax - 83, kMax - 91,
                                             kMax - 95, kMax - 97, kMax - 98};
  EXPECT_EQ(RequestSizes(host::LastCall()), expected);
  EXPECT_EQ(host::StrError(), -108);
}

}  // namespace
