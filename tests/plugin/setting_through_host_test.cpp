// The pattern-check setting as a host's program sees it: the Integer passed
// to qor_StrCheckType keeps only its low 16 bits, and only exactly 1 is used
// up by the next string operation. ‹aXbxc› split at ‹x› shows which is in
// force: 3 fields with letters folded, 2 with exact matching.
#include <gtest/gtest.h>

#include "tests/support/host_fixture.h"

namespace {

struct SettingCase {
  const char* name;
  std::int32_t type;
  std::int32_t firstCount;   // the next call
  std::int32_t secondCount;  // the call after it
};

const SettingCase kSettings[] = {
    {"1: exact for one call", 1, 2, 3},
    {"65537 stores 1", 65537, 2, 3},
    {"65536 stores 0", 65536, 3, 3},
    {"2 lasts", 2, 2, 2},
    {"-1 lasts", -1, 2, 2},
    {"0: full classification", 0, 3, 3},
};

using SettingThroughHostTest = HostTest;

TEST_F(SettingThroughHostTest, LowSixteenBitsDecideAndOnlyOneIsUsedUp) {
  HostString* source = S("aXbxc");
  HostString* separator = S("x");
  for (const SettingCase& c : kSettings) {
    host::StrCheckType(c.type);
    EXPECT_EQ(host::CountFields(source, separator), c.firstCount) << c.name;
    EXPECT_EQ(host::CountFields(source, separator), c.secondCount) << c.name;
    host::StrCheckType(0);
  }
}

TEST_F(SettingThroughHostTest, SettingLeavesTheStatusOfTheLastOperation) {
  HostString* separator = S(",");
  EXPECT_EQ(host::CountFields(nullptr, separator), 0);
  host::StrCheckType(5);
  EXPECT_EQ(host::StrError(), 1);
  EXPECT_EQ(host::StrError(), 1);
  host::StrCheckType(0);
  EXPECT_EQ(host::CountFields(S("a,b"), separator), 2);
  EXPECT_EQ(host::StrError(), 0);
}

}  // namespace
