// qor_CountFields through the substitute host: the cases by theme (argument
// tests, field boundaries, double-byte decoys, case folding and the
// pattern-check setting), null arguments read as empty ones, the hold and
// release trace on every path, and how long a CheckType of 1 or 2 lasts.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "tests/operations/fields/fields_test_support.h"

namespace {

using fields::ExpectedTrace;
using fields::Trace;

// One row of the table. The count and the status are checked separately because a failed argument
// test does not always mean a count of 0: "abc" with an empty separator gives count 1 and status
// 2.
struct CountCase {
  const char* name;
  // A std::string rather than a char pointer, so a row can hold zero bytes. The source "a\0b\0" is
  // built with an explicit length of 4; taken as a plain literal it would end after the a.
  std::string source;
  std::string separator;
  std::int16_t checkType;  // set with qor_StrCheckType before the call
  // One more than the number of accepted separators, so two commas in "a,b,c" give 3. An empty
  // source gives 0, not one empty field.
  std::int32_t count;
  // What StrError reports afterwards: 0 when the search ran, 1 for an empty source, 2 for an empty
  // separator.
  std::int32_t status;
};

// Some literals are split in two because a hex escape takes in all the hex digits after it:
// "\x81A" would be one oversized escape, not 81 followed by A. Keep the split when adding rows.
// For the boundary rule, take 81 40 40 40 with separator 40 40: the hit at offset 1 is inside the
// character 81 40 and is rejected, the hit at offset 2 is accepted, so there are 2 fields.
const CountCase kCountCases[] = {
    // argument tests
    {"empty source", "", ",", 0, 0, 1},
    {"empty source and separator: the source is tested first", "", "", 0, 0, 1},
    {"empty separator", "abc", "", 0, 1, 2},
    // where the separators stand
    {"no match: one field", "abc", ",", 0, 1, 0},
    {"three fields", "a,b,c", ",", 0, 3, 0},
    {"separator at the start", ",a", ",", 0, 2, 0},
    {"separator at the end", "a,", ",", 0, 2, 0},
    {"separator alone: two empty fields", ",", ",", 0, 2, 0},
    {"adjacent separators", "a,,b", ",", 0, 3, 0},
    {"separator longer than the source", "ab", "abc", 0, 1, 0},
    {"matches do not overlap", "aaa", "aa", 0, 2, 0},
    {"two-byte separator", "a, b, c", ", ", 0, 3, 0},
    {"zero bytes are text", std::string("a\0b\0", 4), std::string("\0", 1), 0, 3, 0},
    // double-byte decoys
    {"5C as a second byte divides nothing", "x\x95\x5Cy", "\x5C", 0, 1, 0},
    {"only the 5C on a boundary divides", "x\x95\x5Cy\x5Cz", "\x5C", 0, 2, 0},
    {"81 41 beginning on the second byte of 88 81",
     "\x88\x81"
     "A",
     "\x81\x41", 0, 1, 0},
    {"double-byte separator on a boundary", "x\x81\x41y", "\x81\x41", 0, 2, 0},
    {"40 40 beginning on a second byte: mode 1 rejects what mode 0 would accept", "\x81\x40\x40",
     "\x40\x40", 0, 1, 0},
    {"40 40 on a boundary in mode 1, the hit on the second byte before it rejected",
     "\x81\x40\x40\x40", "\x40\x40", 0, 2, 0},
    {"a match ending on a lead byte: the walk resumes after it", "\x81\x81\x40", "\x81", 0, 3, 0},
    {"lone lead byte as the last byte", "a,\x81", ",", 0, 2, 0},
    {"a lead byte stands alone before 7F and leads before a",
     "\x81\x7F"
     "a\x81"
     "a",
     "a", 0, 2, 0},
    // case folding
    {"mode 3: either case divides", "aXbxc", "x", 0, 3, 0},
    {"mode 2: a letter after the first byte folds too", "x1Ay", "1a", 0, 2, 0},
    {"mode 4", "xA-y", "a-", 0, 2, 0},
    {"mode 1 folds no second byte", "\x82\x41", "\x82\x61", 0, 1, 0},
    {"mode 5: the double-byte characters differ", "A\x82\x41", "A\x82\x61", 0, 1, 0},
    {"mode 5: the single-byte letter folds", "a\x82\x61", "A\x82\x61", 0, 2, 0},
    {"a{82 41} in mode 5: A{82 61}, which mode 4 would accept, is another character", "A\x82\x61",
     "a\x82\x41", 0, 1, 0},
    {"a{82 41} in mode 5: A{82 41} divides, the letter folded", "xA\x82\x41y", "a\x82\x41", 0, 2,
     0},
    {"1a{82 61} in mode 5: 1A{82 41}, which mode 2 would accept, is another character",
     "x1A\x82\x41y", "1a\x82\x61", 0, 1, 0},
    {"1a{82 61} in mode 5: 1A{82 61} divides, the letter folded", "x1A\x82\x61y", "1a\x82\x61", 0,
     2, 0},
    {"{82 61 61} in mode 5: {82 41 41}, which mode 2 would accept, is another character",
     "\x82\x41\x41", "\x82\x61\x61", 0, 1, 0},
    {"{82 61 61} in mode 5: {82 61 41} divides, the letter folded", "\x82\x61\x41", "\x82\x61\x61",
     0, 2, 0},
    // the pattern-check setting
    {"CheckType 1, mode 1: exact", "aXbxc", "x", 1, 2, 0},
    {"CheckType 2, mode 1: exact", "aXbxc", "x", 2, 2, 0},
    {"CheckType -1, mode 1: exact", "aXbxc", "x", -1, 2, 0},
    {"CheckType 1, mode 0: exact", "x1Ay", "1a", 1, 1, 0},
    {"CheckType 1: a letter does not fold", "a\x82\x61", "A\x82\x61", 1, 1, 0},
};

using CountFieldsTest = HostTest;

TEST_F(CountFieldsTest, CasesWithNullAndEmptyArguments) {
  for (const CountCase& row : kCountCases) {
    // Variants gives one string for a non-empty text and two arguments for an empty one, so the
    // row with both texts empty runs four times.
    for (HostString* source : fields::Variants(row.source)) {
      for (HostString* separator : fields::Variants(row.separator)) {
        SCOPED_TRACE(std::string(row.name) + " (source " + fields::VariantName(source) +
                     ", separator " + fields::VariantName(separator) + ")");
        // Set again inside the innermost loop because one call uses up a CheckType of 1. Set
        // outside the loops, it would reach the first variant alone.
        if (row.checkType != 0) host::StrCheckType(row.checkType);
        EXPECT_EQ(host::CountFields(source, separator), row.count);
        // The final false says that counting builds no string. Calls that stop at an argument test
        // must still show both holds and both releases.
        EXPECT_EQ(Trace(host::LastCall(), source, separator),
                  ExpectedTrace(source, separator, false));
        EXPECT_EQ(host::StrError(), row.status);
        // Rows with CheckType 0 skip the setter above, so a lasting 2 left in force here would
        // make later rows match exactly.
        host::StrCheckType(0);
      }
    }
  }
}

// Exact matching finds just the x at offset 3 of "aXbxc", which gives 2 fields. Folding also finds
// the X at offset 1 and gives 3, so the second count shows that the setting has gone.
TEST_F(CountFieldsTest, CheckTypeOneLastsForOneCall) {
  host::StrCheckType(1);
  EXPECT_EQ(host::CountFields(S("aXbxc"), S("x")), 2);
  EXPECT_EQ(host::CountFields(S("aXbxc"), S("x")), 3);
}

TEST_F(CountFieldsTest, CheckTypeTwoLastsUntilSetToZero) {
  host::StrCheckType(2);
  EXPECT_EQ(host::CountFields(S("aXbxc"), S("x")), 2);
  EXPECT_EQ(host::CountFields(S("aXbxc"), S("x")), 2);
  // This call ends at the empty-source test. The exact count of 2 on the next line shows that an
  // early end does not clear a CheckType of 2.
  EXPECT_EQ(host::CountFields(S(""), S("x")), 0);
  EXPECT_EQ(host::CountFields(S("aXbxc"), S("x")), 2);
  host::StrCheckType(0);
  EXPECT_EQ(host::CountFields(S("aXbxc"), S("x")), 3);
}

TEST_F(CountFieldsTest, CheckTypeOneIsUsedUpByACallThatEndsAtAnArgumentTest) {
  struct EarlyEnd {
    const char* name;
    const char* source;
    const char* separator;
    std::int32_t count;
    std::int32_t status;
  };
  const EarlyEnd kEarlyEnds[] = {
      {"empty source", "", "x", 0, 1},
      {"empty separator", "aXbxc", "", 1, 2},
  };
  for (const EarlyEnd& row : kEarlyEnds) {
    SCOPED_TRACE(row.name);
    // Armed anew for each row, since the early-ending call below is expected to consume it.
    host::StrCheckType(1);
    EXPECT_EQ(host::CountFields(S(row.source), S(row.separator)), row.count);
    EXPECT_EQ(host::StrError(), row.status);
    // Full classification again: the x folds.
    EXPECT_EQ(host::CountFields(S("aXbxc"), S("x")), 3);
  }
}

// The null source is read as an empty one and leaves status 1. Changing the CheckType does not
// clear that status; the next successful count replaces it with 0.
TEST_F(CountFieldsTest, StatusOfAFailedCallStaysUntilTheNextStringOperation) {
  EXPECT_EQ(host::CountFields(nullptr, S(",")), 0);
  EXPECT_EQ(host::StrError(), 1);
  host::StrCheckType(0);
  EXPECT_EQ(host::StrError(), 1);
  EXPECT_EQ(host::CountFields(S("a,b"), S(",")), 2);
  EXPECT_EQ(host::StrError(), 0);
}

}  // namespace
