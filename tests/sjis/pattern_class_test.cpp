// ClassifyPattern with the pattern check off (checkType 0) and on (any other
// value), including the patterns whose first byte could be a second byte and
// those that mix single-byte letters with letter-like second bytes.
#include <gtest/gtest.h>

#include <string>

#include "reference/hex.h"
#include "reference/reference_model.h"
#include "sjis/engine.h"
#include "tests/sjis/engine_test_support.h"
#include "tests/support/classification_cases.h"

namespace {

TEST(PatternClass, ModeTable) {
  for (const ClassificationCase& row : kClassificationCases) {
    SCOPED_TRACE(row.name);
    const ExactCopy pattern(row.pattern);
    EXPECT_EQ(ClassifyPattern(pattern.data(), pattern.size(), 0), row.checkOff);
    for (std::int16_t checkType : {std::int16_t{1}, std::int16_t{2}, std::int16_t{-1}}) {
      EXPECT_EQ(ClassifyPattern(pattern.data(), pattern.size(), checkType), row.checkOn)
          << "checkType " << checkType;
    }
  }
}

// One- and two-byte patterns take their mode from a table: every one of them
// gets the rules' mode.
TEST(PatternClass, EveryShortPatternAsTheRulesSay) {
  for (int a = 0; a < 256; ++a) {
    const std::string one(1, static_cast<char>(a));
    const ExactCopy single(one);
    ASSERT_EQ(ClassifyPattern(single.data(), 1, 0), model::Mode(one, 0)) << Hex(one);
    for (int b = 0; b < 256; ++b) {
      const std::string two = one + static_cast<char>(b);
      ASSERT_EQ(ClassifyPattern(reinterpret_cast<const std::uint8_t*>(two.data()), 2, 0),
                model::Mode(two, 0))
          << Hex(two);
    }
  }
}

}  // namespace
