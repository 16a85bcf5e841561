// ClassifyPattern with the pattern check off (checkType 0) and on (any other
// value), including the patterns whose first byte could be a second byte and
// those that mix single-byte letters with letter-like second bytes.
#include <gtest/gtest.h>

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

}  // namespace
