// qor_ReplaceAll and qor_Replace through the substitute host: results and
// status for every mode, double-byte decoys and folding, sources against an
// unreadable page, the order of holds and builds, the copies of the source
// that skip the output buffer, and the one-shot pattern-check setting.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "reference/hex.h"
#include "tests/support/host_fixture.h"

namespace {

using model::Hex;

using Arg = std::optional<std::string>;  // nullopt: a null reference

// One row of the table below. The rows are filled by position, and checkType stands last with a
// default so that most rows can leave it out; a field added before it would shift the values of
// every row.
struct ReplaceCase {
  const char* name;
  Arg source;
  Arg oldText;
  Arg newText;
  bool firstOnly;      // qor_Replace instead of qor_ReplaceAll
  // Given as a std::string so that it can hold zero bytes and lone lead bytes; it is compared
  // through Hex, which keeps such bytes readable in a failure.
  std::string result;  // the bytes built
  // False only where the old text is taken exactly and its bytes occur nowhere in the source. A
  // raw occurrence that is rejected still needs the buffer: {83 5C} searched for 5C gives back the
  // source, yet the row says true. So does a folded old text that is not found.
  bool usesBuffer;     // whether an output buffer is obtained
  // 0 lets the old text be classified fully, so letters fold; 2 forces exact bytes and stays set
  // after the call.
  std::int16_t checkType = 0;
};

// Matches are taken from left to right and the search resumes after the whole match: "aa" in "aaa"
// matches at 0, resumes at 2 where one byte is left, and gives "Xa". Some literals are split
// because a hex escape would swallow a following letter such as b, and the row with zero bytes
// gives its lengths because a plain literal would end at the first zero.
const ReplaceCase kReplaceCases[] = {
    // empty new text: every occurrence deleted
    {"empty new, all", "a,b,,c", ",", "", false, "abc", true},
    {"empty new, first", "a,b,,c", ",", "", true, "ab,,c", true},
    {"null new, all", "a,b,,c", ",", std::nullopt, false, "abc", true},
    {"null new, first", "a,b,,c", ",", std::nullopt, true, "ab,,c", true},
    {"source only occurrences", "--", "-", "", false, "", true},
    // lengthening and shortening
    {"new longer by one", "x-y-z", "-", "--", false, "x--y--z", true},
    {"new shorter", "aXXbXXc", "XX", "Y", false, "aYbYc", true},
    {"same length", "a,b", ",", ";", false, "a;b", true},
    {"occurrence at both ends", ",a,", ",", "<>", false, "<>a<>", true},
    // first only
    {"first only, letters fold", "aBCabc", "bc", "XYZ", true, "aXYZabc", true},
    {"all, letters fold", "aBCabc", "bc", "XYZ", false, "aXYZaXYZ", true},
    {"first only, key=value", "key=value", "=", ": ", true, "key: value", true},
    {"first only, folded, no match", "abc", "x", "y", true, "abc", true},
    {"first only, exact, no match", "abc", ",", "y", true, "abc", false},
    // not present
    {"exact, no raw occurrence: copy", "hello", "!", "?", false, "hello", false},
    {"folded, not present", "hello", "xyz", "q", false, "hello", true},
    {"exact old longer than source", ",,", ",,,", "X", false, ",,", false},
    {"folded old longer than source", "ab", "abc", "X", false, "ab", true},
    // no overlap
    {"aa in aaa", "aaa", "aa", "X", false, "Xa", true},
    {"11 in 111", "111", "11", "X", false, "X1", true},
    // double-byte decoys
    {"5C on a second byte", "\x83\x5C\x5C", "\x5C", "/", false, "\x83\x5C/", true},
    {"5C only on a second byte", "\x83\x5C", "\x5C", "/", false, "\x83\x5C", true},
    {"5C 5C over a second byte: first byte decides, mode 1", "\x95\x5C\x5C", "\x5C\x5C", "/", false,
     "\x95\x5C\x5C", true},
    {"40 40 over a second byte: first byte decides, mode 1", "\x81\x40\x40", "\x40\x40", "-", false,
     "\x81\x40\x40", true},
    {"40 after 81 40", "\x81\x40\x40", "\x40", "-", false, "\x81\x40-", true},
    {"lone lead byte 81, twice", "\x81\x81\x40", "\x81", "X", false, "XX\x40", true},
    {"old ends on a lead byte",
     "a\x81"
     "b",
     "a\x81", "X", false, "Xb", true},
    {"hit on a second byte, then none", "\x81\x40\x81\x40", "\x40\x81", "X", false,
     "\x81\x40\x81\x40", true},
    {"zero bytes are bytes", std::string("a\0b\0", 4), std::string("\0", 1), "-", false, "a-b-",
     true},
    // modes 2 to 5
    {"mode 2, letter not first", "x1A1a", "1a", "-", false, "x--", true},
    {"mode 3 folds", "xAbyaB", "ab", "-", false, "x-y-", true},
    {"mode 4, letter then comma", "A,b,a,", "a,", "-", false, "-b,-", true},
    {"mode 5, second byte 61 exact", "a\x83\x61 a\x83\x41", "A\x83\x61", "#", false, "# a\x83\x41",
     true},
    {"mode 5, upper-case letter as second byte exact",
     "A\x82\x61"
     "a\x82\x41",
     "a\x82\x41", "#", false, "A\x82\x61#", true},
    {"mode 5, single-byte letter folds", "A\x82\x61", "a\x82\x61", "#", false, "#", true},
    // the pattern check on: exact bytes, first-byte mode
    {"check on: no fold, copy", "xAbyaB", "ab", "-", false, "xAbyaB", false, 2},
    {"check on: mode 5 pattern exact, copy", "a\x83\x61 a\x83\x41", "A\x83\x61", "#", false,
     "a\x83\x61 a\x83\x41", false, 2},
    {"check on: exact match replaced", "xAbyab", "ab", "-", false, "xAby-", true, 2},
};

// Keeps a null reference apart from an empty string: nullopt gives nullptr, while "" still goes
// through NewString.
HostString* Make(const Arg& arg, host::Placement placement) {
  return arg ? host::NewString(*arg, placement) : nullptr;
}

// Both methods take the same three arguments in the same order, so one table can drive either by
// its flag.
HostString* Call(bool firstOnly, HostString* source, HostString* oldString, HostString* newString) {
  return firstOnly ? host::Replace(source, oldString, newString)
                   : host::ReplaceAll(source, oldString, newString);
}

using ReplaceTest = HostTest;

TEST_F(ReplaceTest, ResultsOnHeapAndGuardPageStrings) {
  for (host::Placement placement : {host::Placement::Heap, host::Placement::GuardPage}) {
    for (const ReplaceCase& row : kReplaceCases) {
      SCOPED_TRACE(std::string(row.name) +
                   (placement == host::Placement::Heap ? " (heap)" : " (guard page)"));
      // Set anew for every row, since a 2 from an earlier row would otherwise still hold and stop
      // the folding in the next.
      host::StrCheckType(row.checkType);
      HostString* source = Make(row.source, placement);
      HostString* oldString = Make(row.oldText, placement);
      HostString* newString = Make(row.newText, placement);
      HostString* result = Call(row.firstOnly, source, oldString, newString);
      // Copied before the checks below make further host calls, so the trace is that of the
      // replacement itself.
      const host::CallRecord call = host::LastCall();
      EXPECT_EQ(host::StrError(), 0);
      ASSERT_NE(result, nullptr);
      EXPECT_EQ(Hex(host::Bytes(result)), Hex(row.result));
      // The single build must fall between the last lock and the first unlock, while all three
      // arguments are still held. The order is the same whether the result comes from a buffer or
      // straight from the source.
      EXPECT_EQ(EventTrace(call, {{"source", source}, {"old", oldString}, {"new", newString}}),
                "lock source, lock old, lock new, build, unlock source, unlock old, unlock new");
      // Without the seam there is no record of allocations to compare, so the row's usesBuffer
      // goes unchecked.
      if (host::AllocationSeam() != nullptr) {
        EXPECT_EQ(!call.allocations.empty(), row.usesBuffer);
      }
    }
  }
  // The last row leaves 2 in force, which would outlast this test.
  host::StrCheckType(0);
}

// Both bytes of "--" are deleted. An empty result of this kind is a real string with status 0,
// unlike the null result with status 1 that an empty source gives.
TEST_F(ReplaceTest, EmptyResultIsAStringOfLengthZero) {
  HostString* result = host::ReplaceAll(S("--"), S("-"), S(""));
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(result->length, 0u);
  EXPECT_EQ(host::StrError(), 0);
}

struct EmptyArgumentCase {
  const char* name;
  Arg source;
  Arg oldText;
  Arg newText;
  // 1 for a null or empty source, 8 for a null or empty old text.
  std::int32_t status;
  bool copyOfSource;  // else a null result
};

// The source is judged first: where source and old text are both empty the status is 1, not 8. A
// null new text sets no status of its own, as the last row still gives 8.
const EmptyArgumentCase kEmptyArgumentCases[] = {
    {"null source", std::nullopt, "a", "b", 1, false},
    {"empty source", "", "a", "b", 1, false},
    {"everything null", std::nullopt, std::nullopt, std::nullopt, 1, false},
    {"empty source, empty old", "", "", "b", 1, false},
    {"null old", "a-b", std::nullopt, "+", 8, true},
    {"empty old", "a-b", "", "+", 8, true},
    {"empty old and null new", "a-b", "", std::nullopt, 8, true},
};

TEST_F(ReplaceTest, EmptyArgumentsHoldAllThreeAndSetTheirStatus) {
  for (bool firstOnly : {false, true}) {
    for (const EmptyArgumentCase& row : kEmptyArgumentCases) {
      SCOPED_TRACE(std::string(row.name) + (firstOnly ? " (first only)" : " (all)"));
      HostString* source = Make(row.source, host::Placement::Heap);
      HostString* oldString = Make(row.oldText, host::Placement::Heap);
      HostString* newString = Make(row.newText, host::Placement::Heap);
      HostString* result = Call(firstOnly, source, oldString, newString);
      const host::CallRecord call = host::LastCall();
      EXPECT_EQ(host::StrError(), row.status);
      EXPECT_TRUE(call.allocations.empty());

      // Null references are held and released like any other, in order.
      std::vector<std::pair<host::StringEventKind, const HostString*>> expected = {
          {host::StringEventKind::Lock, source},      {host::StringEventKind::Lock, oldString},
          {host::StringEventKind::Lock, newString},   {host::StringEventKind::Unlock, source},
          {host::StringEventKind::Unlock, oldString}, {host::StringEventKind::Unlock, newString}};
      if (row.copyOfSource) {
        // Index 3 is the place after the three locks and before the first unlock. Rows with a null
        // result build nothing and keep six events.
        expected.insert(expected.begin() + 3, {host::StringEventKind::Build, result});
      }
      // Reduced to kind and reference, so that the whole sequence compares in one step, null
      // references included.
      std::vector<std::pair<host::StringEventKind, const HostString*>> seen;
      for (const host::StringEvent& event : call.events)
        seen.emplace_back(event.kind, event.string);
      EXPECT_EQ(seen, expected);

      if (row.copyOfSource) {
        ASSERT_NE(result, nullptr);
        // The source can be dereferenced here because every row with copyOfSource set has one.
        EXPECT_EQ(host::Bytes(result), *row.source);
        // Built straight from the source's own bytes.
        EXPECT_EQ(call.events[3].address, source->buffer + 1);
      } else {
        EXPECT_EQ(result, nullptr);
      }
    }
  }
}

TEST_F(ReplaceTest, ExactOldTextWithoutOccurrenceIsBuiltFromTheSourceInPlace) {
  HostString* source = S("hello");
  HostString* result = host::ReplaceAll(source, S("!"), S("?"));
  const host::CallRecord& call = host::LastCall();
  EXPECT_EQ(host::Bytes(result), "hello");
  // Three locks, one build and three unlocks; the count is asserted first because the next line
  // reads the fourth event.
  ASSERT_EQ(call.events.size(), 7u);
  EXPECT_EQ(call.events[3].address, source->buffer + 1);
}

TEST_F(ReplaceTest, ArgumentsAreLeftUnchanged) {
  // The old text differs from the source in the case of its first letter, so the match needs
  // folding, and folding must not write to the old text or the source.
  HostString* source = S("a\x83\x61-a\x83\x61");
  HostString* oldString = S("A\x83\x61");
  HostString* newString = S("xyz");
  host::ReplaceAll(source, oldString, newString);
  EXPECT_EQ(host::Bytes(source), "a\x83\x61-a\x83\x61");
  EXPECT_EQ(host::Bytes(oldString), "A\x83\x61");
  EXPECT_EQ(host::Bytes(newString), "xyz");
  // The result is taken from the build event, the fourth of the call. Both occurrences were
  // replaced, so the arguments stayed whole through a call that did real work.
  EXPECT_EQ(host::Bytes(host::LastCall().events[3].string), "xyz-xyz");
}

TEST_F(ReplaceTest, StatusStaysUntilTheNextStringOperation) {
  host::ReplaceAll(S(""), S("a"), S("b"));
  EXPECT_EQ(host::StrError(), 1);
  // Changing the check type does not count as a string operation: the 1 set by the empty source
  // must survive it. Only the successful call further down brings the status back to 0.
  host::StrCheckType(0);
  EXPECT_EQ(host::StrError(), 1);
  EXPECT_EQ(host::Bytes(host::ReplaceAll(S("a"), S("a"), S("b"))), "b");
  EXPECT_EQ(host::StrError(), 0);
}

// CheckType 1 applies to the next call only, whichever way that call ends;
// qor_Replace uses it up once, as qor_ReplaceAll does.
struct OneShotCase {
  const char* name;
  Arg source;
  Arg oldText;
  std::int32_t status;
};

// One row for the full path and one for each early exit, since the setting must be used up on all
// three.
const OneShotCase kOneShotCases[] = {
    {"normal end", "xAbyaB", "ab", 0},
    {"empty source", "", "ab", 1},
    {"empty old", "xAbyaB", "", 8},
};

// With 1 set, "ab" is exact and "xAbyaB" has no match. The call after it folds again and finds Ab
// at 1 and aB at 4, giving "x-y-", or "x-yaB" when only the first is replaced. Had an early exit
// kept the setting, that second call would return its source unchanged.
TEST_F(ReplaceTest, CheckTypeOneIsUsedUpByOneCallOfEither) {
  for (bool firstOnly : {false, true}) {
    for (const OneShotCase& row : kOneShotCases) {
      SCOPED_TRACE(std::string(row.name) + (firstOnly ? " (first only)" : " (all)"));
      host::StrCheckType(1);
      HostString* result = Call(firstOnly, Make(row.source, host::Placement::Heap),
                                Make(row.oldText, host::Placement::Heap), S("-"));
      EXPECT_EQ(host::StrError(), row.status);
      if (row.status == 0) {
        EXPECT_EQ(host::Bytes(result), "xAbyaB");  // exact: no match
      }
      // The next call classifies fully again: letters fold.
      EXPECT_EQ(host::Bytes(Call(firstOnly, S("xAbyaB"), S("ab"), S("-"))),
                firstOnly ? "x-yaB" : "x-y-");
    }
  }
}

// Two calls in a row stay exact under -1, one of each method, where a 1 would have been used up by
// the first. Setting 0 brings folding back.
TEST_F(ReplaceTest, OtherCheckTypesLastUntilChanged) {
  host::StrCheckType(-1);
  EXPECT_EQ(host::Bytes(host::Replace(S("xAbyaB"), S("ab"), S("-"))), "xAbyaB");
  EXPECT_EQ(host::Bytes(host::ReplaceAll(S("xAbyaB"), S("ab"), S("-"))), "xAbyaB");
  host::StrCheckType(0);
  EXPECT_EQ(host::Bytes(host::ReplaceAll(S("xAbyaB"), S("ab"), S("-"))), "x-y-");
}

TEST_F(ReplaceTest, LongSourceWithDecoysEverywhere) {
  // 5000 characters {83 5C}: every 5C is a second byte and none is replaced;
  // one real 5C at the end is.
  std::string source;
  // Puts a raw 5C at every odd offset from 1 to 9999, each to be rejected; the one appended below
  // stands at offset 10000 as a character of its own.
  for (int i = 0; i < 5000; ++i) source += "\x83\x5C";
  HostString* result = host::ReplaceAll(S(source + "\x5C"), S("\x5C"), S("/"));
  // The new text is as long as the old, so the result keeps the source's 10001 bytes and differs
  // in the last one alone.
  EXPECT_EQ(host::Bytes(result), source + "/");
  EXPECT_EQ(host::StrError(), 0);
}

}  // namespace
