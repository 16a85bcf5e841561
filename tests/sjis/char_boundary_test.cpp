// The boundary test by lead-byte parity against the forward walk it
// replaces, on every short string over one byte of each class.
#include <gtest/gtest.h>

#include <string>

#include "sjis/engine.h"
#include "tests/sjis/engine_test_support.h"

namespace {

// Lead (also trail), ASCII trail letter, trail that is never a lead, neither.
const char kClassBytes[] = {'\x81', 'a', '\xA1', ','};

// The walk the parity rule replaces: StepChar from position while before h.
bool BoundaryByWalk(const std::uint8_t* source, std::uint32_t length, std::uint32_t position,
                    std::uint32_t h) {
  std::uint32_t walker = position;
  while (walker < h) walker = StepChar(source, length, walker);
  return walker == h;
}

// Every position that the walk from 0 reaches is a valid starting position,
// and from each, every hit at or after it.
TEST(CharBoundary, ParityAgreesWithTheWalkOnEveryShortString) {
  const std::string bytes(kClassBytes, sizeof kClassBytes);
  for (const std::string& text : AllStrings(6, bytes + "\xE0\x40")) {
    const ExactCopy source(text);
    const std::uint32_t length = source.size();
    for (std::uint32_t position = 0; position < length;
         position = StepChar(source.data(), length, position)) {
      for (std::uint32_t h = position; h < length; ++h) {
        ASSERT_EQ(HitOnCharBoundary(source.data(), position, h),
                  BoundaryByWalk(source.data(), length, position, h))
            << Hex(text) << " from " << position << " hit " << h;
      }
    }
  }
}

// The position after an accepted match need not be a boundary counted from
// 0: {81} in {81 81 40} is accepted at 0, and from 1 the hit at 1 is one.
TEST(CharBoundary, CountsBackNoFurtherThanThePosition) {
  const ExactCopy source(std::string("\x81\x81\x40"));
  EXPECT_TRUE(HitOnCharBoundary(source.data(), 0, 0));
  EXPECT_FALSE(HitOnCharBoundary(source.data(), 0, 1));
  EXPECT_TRUE(HitOnCharBoundary(source.data(), 1, 1));
  EXPECT_FALSE(HitOnCharBoundary(source.data(), 1, 2));
}

}  // namespace
