// CallStatus and CheckType at the level of the library's own globals: what
// qor_StrCheckType stores and how qor_StrError widens.
#include <gtest/gtest.h>

#include "plugin/call_status.h"

namespace {

struct StoredCase {
  const char* name;
  std::int32_t type;
  std::int16_t stored;
};

const StoredCase kStored[] = {
    {"one", 1, 1},
    {"low 16 bits of 65537", 65537, 1},
    {"low 16 bits of 65536", 65536, 0},
    {"minus one stays", -1, -1},
    {"32767", 32767, 32767},
    {"32768 wraps to the 16-bit minimum", 32768, -32768},
    {"largest Integer", 2147483647, -1},
    {"smallest Integer", -2147483647 - 1, 0},
};

TEST(CheckTypeSetting, StoresTheLowSixteenBitsAsASignedValue) {
  for (const StoredCase& c : kStored) {
    qor_StrCheckType(c.type);
    EXPECT_EQ(CheckType, c.stored) << c.name;
  }
  qor_StrCheckType(0);
}

TEST(CheckTypeSetting, LeavesTheStatusAlone) {
  CallStatus = kStatusSourceEmpty;
  qor_StrCheckType(2);
  EXPECT_EQ(qor_StrError(), 1);
  qor_StrCheckType(0);
  CallStatus = kStatusOk;
}

TEST(CheckTypeSetting, OnlyExactlyOneIsUsedUp) {
  const std::int16_t kValues[] = {1, 0, 2, -1, 257};
  const std::int16_t kAfter[] = {0, 0, 2, -1, 257};
  for (size_t i = 0; i < std::size(kValues); ++i) {
    CheckType = kValues[i];
    ConsumeOneShotCheckType();
    EXPECT_EQ(CheckType, kAfter[i]) << kValues[i];
  }
  CheckType = 0;
}

// The codes are what the host's programs compare qor_StrError against; the
// tool and the fuzz targets take them by name, so they are pinned here.
TEST(StatusReadBack, CodesAreTheHostsNumbers) {
  EXPECT_EQ(kStatusOk, 0);
  EXPECT_EQ(kStatusSourceEmpty, 1);
  EXPECT_EQ(kStatusSeparatorEmpty, 2);
  EXPECT_EQ(kStatusFieldNumberOutOfRange, 4);
  EXPECT_EQ(kStatusSearchTextEmpty, 8);
  EXPECT_EQ(kStatusOutOfMemory, -108);
}

TEST(StatusReadBack, WidensWithItsSignAndChangesNothing) {
  CallStatus = kStatusOutOfMemory;
  EXPECT_EQ(qor_StrError(), -108);
  EXPECT_EQ(qor_StrError(), -108);
  CallStatus = kStatusSearchTextEmpty;
  EXPECT_EQ(qor_StrError(), 8);
  CallStatus = kStatusOk;
}

}  // namespace
