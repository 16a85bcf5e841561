// qor_NthField through the substitute host: the cases by theme, null
// arguments read as empty ones, where the result's bytes come from (the
// source's own bytes, the source's text for a failed test, a null address
// beyond the last field), the build after both releases on every path, and
// how long a CheckType of 1 or 2 lasts.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "tests/operations/fields/fields_test_support.h"

namespace {

using fields::ExpectedTrace;
using fields::Trace;

// Where the result's bytes are taken from: an offset into the source, or no
// address at all.
constexpr std::int32_t kNullAddress = -1;

// One row of the table. The bytes, the status and the address are all needed, because an empty
// result has several causes: an empty field, a field beyond the last one, or a failed argument
// test.
struct NthCase {
  const char* name;
  std::string source;
  std::string separator;
  // Counted from 1. Values below 1 fail the first argument test, ahead of the tests on the
  // strings.
  std::int32_t fieldNumber;
  std::int16_t checkType;  // set with qor_StrCheckType before the call
  std::string field;
  // 4 for a field number below 1, 1 for an empty source, 2 for an empty separator. A number beyond
  // the last field is not an error and gives 0.
  std::int32_t status;
  std::int32_t at;  // offset of the bytes given to REALBuildString, or kNullAddress
};

// With "a," field 2 is empty but present, at offset 2, while field 3 has no address, although both
// read as "" with status 0. In the row with a rejected hit, a 5C x 95 5C y, the separator at
// offset 1 is accepted and the 5C at offset 4 is not, so the last field must start at 2 and not be
// moved by the later hit.
const NthCase kNthCases[] = {
    // argument tests, in their order: the source's text, length 0
    {"field number 0", "a,b,c", ",", 0, 0, "", 4, 0},
    {"field number -1", "a,b,c", ",", -1, 0, "", 4, 0},
    {"field number INT32_MIN", "a,b,c", ",", INT32_MIN, 0, "", 4, 0},
    {"field number tested before the strings", "", "", 0, 0, "", 4, 0},
    {"empty source", "", ",", 1, 0, "", 1, 0},
    {"empty source tested before the separator", "", "", 1, 0, "", 1, 0},
    {"empty separator: not the whole source", "abc", "", 1, 0, "", 2, 0},
    // fields by number
    {"first field", "a,b,c", ",", 1, 0, "a", 0, 0},
    {"middle field", "a,b,c", ",", 2, 0, "b", 0, 2},
    {"last field runs to the end", "a,b,c", ",", 3, 0, "c", 0, 4},
    {"beyond the last field", "a,b,c", ",", 4, 0, "", 0, kNullAddress},
    {"largest field number", "a,b,c", ",", INT32_MAX, 0, "", 0, kNullAddress},
    {"no match: field 1 is the source", "abc", ",", 1, 0, "abc", 0, 0},
    {"no match: no field 2", "abc", ",", 2, 0, "", 0, kNullAddress},
    {"separator at the start: empty field 1", ",a", ",", 1, 0, "", 0, 0},
    {"separator at the start: field 2", ",a", ",", 2, 0, "a", 0, 1},
    {"separator at the end: empty last field", "a,", ",", 2, 0, "", 0, 2},
    {"separator at the end: beyond the last field", "a,", ",", 3, 0, "", 0, kNullAddress},
    {"adjacent separators: empty field", "a,,b", ",", 2, 0, "", 0, 2},
    {"adjacent separators: field after them", "a,,b", ",", 3, 0, "b", 0, 3},
    {"matches do not overlap", "aaa", "aa", 2, 0, "a", 0, 2},
    {"two-byte separator", "a, b, c", ", ", 3, 0, "c", 0, 6},
    // double-byte decoys
    {"5C as a second byte divides nothing", "x\x95\x5Cy", "\x5C", 1, 0, "x\x95\x5Cy", 0, 0},
    {"5C as a second byte: no field 2", "x\x95\x5Cy", "\x5C", 2, 0, "", 0, kNullAddress},
    {"5C on a boundary: field 1", "x\x95\x5Cy\x5Cz", "\x5C", 1, 0, "x\x95\x5Cy", 0, 0},
    {"5C on a boundary: field 2", "x\x95\x5Cy\x5Cz", "\x5C", 2, 0, "z", 0, 5},
    {"last field begins past the accepted separator despite a rejected hit", "a\x5Cx\x95\x5Cy",
     "\x5C", 2, 0, "x\x95\x5Cy", 0, 2},
    {"81 41 beginning on the second byte of 88 81",
     "\x88\x81"
     "A",
     "\x81\x41", 1, 0,
     "\x88\x81"
     "A",
     0, 0},
    {"40 40 in mode 1: the hit on the second byte of 81 40 is no separator: field 1",
     "\x81\x40\x40\x40", "\x40\x40", 1, 0, "\x81\x40", 0, 0},
    {"40 40 in mode 1: the hit on the second byte of 81 40 is no separator: empty last field",
     "\x81\x40\x40\x40", "\x40\x40", 2, 0, "", 0, 4},
    {"lone lead byte as the last byte", "a,\x81", ",", 2, 0, "\x81", 0, 2},
    // case folding
    {"mode 3: either case divides", "aXbxc", "x", 2, 0, "b", 0, 2},
    {"mode 5: a{82 61} accepted", "pa\x82\x61qA\x82\x41r", "A\x82\x61", 1, 0, "p", 0, 0},
    {"mode 5: A{82 41} rejected inside the last field", "pa\x82\x61qA\x82\x41r", "A\x82\x61", 2, 0,
     "qA\x82\x41r", 0, 4},
    {"mode 5: beyond the last field", "pa\x82\x61qA\x82\x41r", "A\x82\x61", 3, 0, "", 0,
     kNullAddress},
    {"a{82 41} in mode 5: A{82 61}, which mode 4 would accept, divides nothing", "xA\x82\x61y",
     "a\x82\x41", 1, 0, "xA\x82\x61y", 0, 0},
    // the pattern-check setting
    {"CheckType 1: only the lower-case x divides", "aXbxc", "x", 1, 1, "aXb", 0, 0},
    {"CheckType 1: field after it", "aXbxc", "x", 2, 1, "c", 0, 4},
    {"CheckType 2: exact too", "aXbxc", "x", 2, 2, "c", 0, 4},
};

using NthFieldTest = HostTest;

TEST_F(NthFieldTest, CasesWithNullAndEmptyArguments) {
  for (const NthCase& row : kNthCases) {
    for (HostString* source : fields::Variants(row.source)) {
      for (HostString* separator : fields::Variants(row.separator)) {
        SCOPED_TRACE(std::string(row.name) + " (source " + fields::VariantName(source) +
                     ", separator " + fields::VariantName(separator) + ")");
        // Needed before each variant, since a CheckType of 1 covers a single call.
        if (row.checkType != 0) host::StrCheckType(row.checkType);
        HostString* result = host::NthField(source, separator, row.fieldNumber);
        const host::CallRecord call = host::LastCall();
        EXPECT_EQ(fields::Hex(host::Bytes(result)), fields::Hex(row.field));
        // The final true expects a build on every path, including the failed argument tests and
        // the fields beyond the last.
        EXPECT_EQ(Trace(call, source, separator), ExpectedTrace(source, separator, true));
        const host::StringEvent* build = fields::BuildEvent(call);
        // Stops the test here when there was no build, because the checks below read through this
        // pointer.
        ASSERT_NE(build, nullptr);
        // The string handed back must be the very one the host built in this call.
        EXPECT_EQ(build->string, result);
        if (row.at == kNullAddress) {
          // Separates a missing field from an empty one, which has an address inside the source.
          EXPECT_EQ(build->address, nullptr);
        } else if (source == nullptr) {
          // A null source has no buffer to measure an offset from, so all that can be required is
          // that the address is not null. These are failed argument tests, not fields beyond the
          // last.
          EXPECT_NE(build->address, nullptr);
        } else {
          // The source's own bytes, never a copy and never the host's byte.
          EXPECT_EQ(build->address, source->buffer + 1 + row.at);
        }
        EXPECT_EQ(host::StrError(), row.status);
        // Clears a lasting CheckType of 2, which would otherwise reach later rows that leave the
        // setting alone.
        host::StrCheckType(0);
      }
    }
  }
}

// The commas stand at offsets 1, 2, 4 and 6, which makes five fields. The adjacent pair makes
// field 2 empty and the trailing comma makes field 5 empty.
TEST_F(NthFieldTest, FieldsOneToTheCountAndTheEmptyStringBeyond) {
  HostString* source = S("a,,b,c,");
  HostString* separator = S(",");
  const std::string kFields[] = {"a", "", "b", "c", ""};
  // An assertion, because the loop and the check of field 6 below both rest on there being exactly
  // five fields.
  ASSERT_EQ(host::CountFields(source, separator), 5);
  for (std::int32_t k = 1; k <= 5; ++k) {
    EXPECT_EQ(host::Bytes(host::NthField(source, separator, k)), kFields[k - 1]) << "field " << k;
  }
  EXPECT_EQ(host::Bytes(host::NthField(source, separator, 6)), "");
  // Field 5 is empty as well, so the bytes alone could not show that field 6 does not exist; the
  // null address does.
  EXPECT_EQ(fields::BuildEvent(host::LastCall())->address, nullptr);
}

// With exact matching just the x at offset 3 divides and field 2 is "c". With folding the X at
// offset 1 divides too and field 2 becomes "b", so the second call shows the setting was used up.
TEST_F(NthFieldTest, CheckTypeOneLastsForOneCall) {
  host::StrCheckType(1);
  EXPECT_EQ(host::Bytes(host::NthField(S("aXbxc"), S("x"), 2)), "c");
  EXPECT_EQ(host::Bytes(host::NthField(S("aXbxc"), S("x"), 2)), "b");
}

TEST_F(NthFieldTest, CheckTypeTwoLastsUntilSetToZero) {
  host::StrCheckType(2);
  EXPECT_EQ(host::Bytes(host::NthField(S("aXbxc"), S("x"), 2)), "c");
  // Field number 0 ends the call at its argument test. The "c" on the next line shows that the
  // lasting setting came through it.
  EXPECT_EQ(host::Bytes(host::NthField(S("aXbxc"), S("x"), 0)), "");
  EXPECT_EQ(host::Bytes(host::NthField(S("aXbxc"), S("x"), 2)), "c");
  host::StrCheckType(0);
  EXPECT_EQ(host::Bytes(host::NthField(S("aXbxc"), S("x"), 2)), "b");
}

TEST_F(NthFieldTest, CheckTypeOneIsUsedUpByACallThatEndsAtAnArgumentTest) {
  struct EarlyEnd {
    const char* name;
    const char* source;
    const char* separator;
    std::int32_t fieldNumber;
    std::int32_t status;
  };
  // One row for each argument test, in the order the method makes them, since an early end at any
  // of the three has to use up the setting.
  const EarlyEnd kEarlyEnds[] = {
      {"field number 0", "aXbxc", "x", 0, 4},
      {"empty source", "", "x", 1, 1},
      {"empty separator", "aXbxc", "", 1, 2},
  };
  for (const EarlyEnd& row : kEarlyEnds) {
    SCOPED_TRACE(row.name);
    // Armed again for every row, because the call below consumes it.
    host::StrCheckType(1);
    // The result is the same empty string in all three rows; the status checked next tells which
    // argument test ended the call.
    EXPECT_EQ(host::Bytes(host::NthField(S(row.source), S(row.separator), row.fieldNumber)), "");
    EXPECT_EQ(host::StrError(), row.status);
    // Full classification again: the X divides too.
    EXPECT_EQ(host::Bytes(host::NthField(S("aXbxc"), S("x"), 2)), "b");
  }
}

}  // namespace
