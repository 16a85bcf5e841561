// What both field methods ask of the host: text read from the byte after the
// host's byte, the string entry points looked up lazily (and a host that
// lacks them), the mode 5 scratch buffers as the only memory ever requested,
// running out of that memory, and texts that end just before an unreadable
// page in every mode.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "reference/reference_model.h"
#include "tests/operations/fields/fields_test_support.h"

namespace {

using fields::ExpectedTrace;
using fields::Trace;
using Strings = std::vector<std::string>;

// Counts how often a name was looked up since the log was last cleared. The log gathers entries
// over several calls, so tests that compare totals clear it first.
std::size_t Queries(const std::string& name) {
  const Strings& queries = host::State().resolverQueries;
  return static_cast<std::size_t>(std::count(queries.begin(), queries.end(), name));
}

// Counts the release events in one call's record, for comparison with the number of buffers that
// call obtained.
std::size_t Frees(const host::CallRecord& call) {
  return static_cast<std::size_t>(std::count_if(
      call.allocations.begin(), call.allocations.end(),
      [](const host::AllocationEvent& e) { return e.kind == host::AllocationKind::Free; }));
}

using FieldsHostTest = HostTest;

TEST_F(FieldsHostTest, TextIsReadFromTheByteAfterTheHostByte) {
  // The host puts A5 in front of every text; reading it as text would change
  // each of these results.
  struct Case {
    const char* name;
    const char* source;
    const char* separator;
    std::int32_t count;
  };
  // In the first row, one byte read from the host's byte on would be A5 alone, giving 1 field
  // instead of 2. In the second, a separator misread as A5 would match twice and give 3 instead of
  // 1.
  const Case kCases[] = {
      {"source: A5 b read as text would leave no field boundary", "b", "b", 2},
      {"separator: A5 read as the separator would divide", "\xA5\xA5", "b", 1},
  };
  for (const Case& row : kCases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(host::CountFields(S(row.source), S(row.separator)), row.count);
  }
  // A field starting one byte early would come back as A5 a. The second check ends the field at a
  // separator instead of the end of the source, so both ways of finding the length are covered.
  EXPECT_EQ(host::Bytes(host::NthField(S("ab"), S(","), 1)), "ab");
  EXPECT_EQ(host::Bytes(host::NthField(S("ab,"), S(","), 1)), "ab");
}

TEST_F(FieldsHostTest, StringEntryPointsAreAskedForOnceAndRemembered) {
  // The plugin keeps the entry points it has found, so this test needs one that has not looked
  // them up yet. Otherwise the log below would lack names found earlier.
  REQUIRE_FRESH_PLUGIN();
  host::State().resolverQueries.clear();
  EXPECT_EQ(host::CountFields(S("a,b"), S(",")), 2);
  EXPECT_EQ(host::Bytes(host::NthField(S("a,b"), S(","), 2)), "b");
  EXPECT_EQ(host::CountFields(S("a,b"), S(",")), 2);
  EXPECT_EQ(host::Bytes(host::NthField(S("a,b"), S(","), 1)), "a");
  // Comparing the whole list checks the order and the absence of repeats together. The first count
  // needs lock and unlock; build is first needed by the NthField call after it.
  EXPECT_EQ(host::State().resolverQueries,
            (Strings{"REALLockString", "REALUnlockString", "REALBuildString"}));
}

TEST_F(FieldsHostTest, WithoutBuildStringTheFieldIsNullAndTheStatusUnaffected) {
  REQUIRE_FRESH_PLUGIN();
  host::State().rules.missing = {"REALBuildString"};
  host::State().resolverQueries.clear();
  HostString* source = S("a,b");
  HostString* separator = S(",");
  EXPECT_EQ(host::NthField(source, separator, 2), nullptr);
  // The trace has no build, yet both arguments are still held and released: a missing entry point
  // must not cut the releases short.
  EXPECT_EQ(Trace(host::LastCall(), source, separator), ExpectedTrace(source, separator, false));
  EXPECT_EQ(host::StrError(), 0);
  // Field number 0 fails its argument test and would normally build an empty string. Here the
  // result is null as well, and status 4 still reports the failed test.
  EXPECT_EQ(host::NthField(source, separator, 0), nullptr);
  EXPECT_EQ(host::StrError(), 4);
  // Counting builds nothing, so this call adds no lookup of REALBuildString to the two made by the
  // NthField calls above.
  EXPECT_EQ(host::CountFields(source, separator), 2);
  // Not remembered while missing: asked again on each call that builds.
  EXPECT_EQ(Queries("REALBuildString"), 2u);

  host::State().rules.missing.clear();
  EXPECT_EQ(host::Bytes(host::NthField(source, separator, 2)), "b");
  EXPECT_EQ(host::Bytes(host::NthField(source, separator, 1)), "a");
  // The first call after the entry point appears looks it up a third time and keeps it. The second
  // call uses the kept one, so the total stays at 3.
  EXPECT_EQ(Queries("REALBuildString"), 3u);
}

// Here the entry point exists but returns null, unlike the test above. The status describes the
// field search, so it is 0 for a field that was found and 1 for an empty source, whatever becomes
// of the build.
TEST_F(FieldsHostTest, BuildStringGivingNullLeavesTheStatusAlone) {
  host::State().build = host::BuildBehaviour::ReturnNull;
  EXPECT_EQ(host::NthField(S("a,b"), S(","), 2), nullptr);
  EXPECT_EQ(host::StrError(), 0);
  EXPECT_EQ(host::NthField(S(""), S(","), 1), nullptr);
  EXPECT_EQ(host::StrError(), 1);
}

TEST_F(FieldsHostTest, WithoutLockEntryPointsBothMethodsStillWork) {
  REQUIRE_FRESH_PLUGIN();
  host::State().rules.missing = {"REALLockString", "REALUnlockString"};
  host::State().resolverQueries.clear();
  EXPECT_EQ(host::CountFields(S("a,b,c"), S(",")), 3);
  // No lock or unlock event can appear because neither function was found; the methods must go on
  // to read the text without them.
  EXPECT_EQ(EventTrace(host::LastCall(), {}), "");
  EXPECT_EQ(host::Bytes(host::NthField(S("a,b,c"), S(","), 2)), "b");
  EXPECT_EQ(EventTrace(host::LastCall(), {}), "build");
  EXPECT_EQ(host::CountFields(S(""), S(",")), 0);
  EXPECT_EQ(host::StrError(), 1);
  // Every hold and every release asks again: two of each per call.
  EXPECT_EQ(Queries("REALLockString"), 6u);
  // Three calls with two arguments each make 6 lookups of either name. The call with the empty
  // source counts too, since it also holds and releases both arguments.
  EXPECT_EQ(Queries("REALUnlockString"), 6u);
}

// Separators of every mode, each with a source in which it divides.
struct ModeSample {
  const char* name;
  // The mode the separator gets with CheckType 0. The memory tests choose their expectations by
  // this value, so it has to agree with the model.
  std::int16_t mode;
  std::string separator;
  std::string source;
  // Doubles as the number of the last field when a test passes it to NthField.
  std::int32_t count;
};

// In the 5C sample, the byte at offset 1 divides and the one at offset 3 is the second byte of 95
// 5C, so the count is 2. In the last sample, A{82 41} divides at offset 0 and A{82 61} is
// rejected, which leaves an empty field and one of three bytes.
const ModeSample kModeSamples[] = {
    {"mode 0: comma", 0, ",", "a,b,c", 3},
    {"mode 1: 5C", 1, "\x5C", "a\x5C\x95\x5C", 2},
    {"mode 1: double-byte", 1, "\x81\x40", "x\x81\x40y", 2},
    {"mode 1: 40 40, not mode 0, which would also accept it at offset 1", 1, "\x40\x40",
     "\x81\x40\x40\x40", 2},
    {"mode 2: 1a", 2, "1a", "x1Ay1a", 3},
    {"mode 3: ab", 3, "ab", "xAbyaB", 3},
    {"mode 4: a-", 4, "a-", "xA-y", 2},
    {"mode 5: A{82 61}", 5, "A\x82\x61", "pa\x82\x61qA\x82\x41r", 2},
    {"mode 5: a{82 41}, not mode 4, which would also accept A{82 61}", 5, "a\x82\x41",
     "A\x82\x41"
     "A\x82\x61",
     2},
};

// Guards the table itself: a row with the wrong mode would be skipped by one memory test and held
// to the wrong expectation by the other.
TEST_F(FieldsHostTest, SamplesHaveTheirModes) {
  for (const ModeSample& sample : kModeSamples) {
    EXPECT_EQ(model::Mode(sample.separator, 0), sample.mode) << sample.name;
  }
}

TEST_F(FieldsHostTest, NoMemoryIsRequestedOutsideMode5) {
  REQUIRE_ALLOCATION_WATCH();
  for (const ModeSample& sample : kModeSamples) {
    SCOPED_TRACE(sample.name);
    if (sample.mode != 5) {
      EXPECT_EQ(host::CountFields(S(sample.source), S(sample.separator)), sample.count);
      EXPECT_TRUE(host::LastCall().allocations.empty());
      // Asking for the last field takes the search past all the accepted separators of the sample,
      // not just the first.
      host::NthField(S(sample.source), S(sample.separator), sample.count);
      EXPECT_TRUE(host::LastCall().allocations.empty());
    }
    // A lasting CheckType never classifies into mode 5.
    host::StrCheckType(2);
    // The count is not compared here because exact matching can change it: "1a" in "x1Ay1a" gives
    // 3 fields when folded but 2 when exact. The mode 5 samples take part in this half as well.
    host::CountFields(S(sample.source), S(sample.separator));
    EXPECT_TRUE(host::LastCall().allocations.empty()) << "CheckType 2";
    host::NthField(S(sample.source), S(sample.separator), 1);
    EXPECT_TRUE(host::LastCall().allocations.empty()) << "CheckType 2";
    host::StrCheckType(0);
  }
}

TEST_F(FieldsHostTest, Mode5RequestsTwoBuffersOfOneByteMoreThanTheSeparatorAndReleasesBoth) {
  REQUIRE_ALLOCATION_WATCH();
  for (const ModeSample& sample : kModeSamples) {
    if (sample.mode != 5) continue;
    SCOPED_TRACE(sample.name);
    // Both mode 5 separators are three bytes long, so two requests of 4 bytes are expected.
    const std::size_t size = sample.separator.size() + 1;
    EXPECT_EQ(host::CountFields(S(sample.source), S(sample.separator)), sample.count);
    EXPECT_EQ(RequestSizes(host::LastCall()), (std::vector<std::size_t>{size, size}));
    EXPECT_EQ(Frees(host::LastCall()), 2u);
    // Field 1 is enough, since the buffers are obtained anew by each call and are not kept from
    // the count above.
    host::NthField(S(sample.source), S(sample.separator), 1);
    EXPECT_EQ(RequestSizes(host::LastCall()), (std::vector<std::size_t>{size, size}));
    EXPECT_EQ(Frees(host::LastCall()), 2u);
  }
}

TEST_F(FieldsHostTest, Mode5OutOfMemoryGivesTheEmptyResultAndReleasesEverything) {
  REQUIRE_ALLOCATION_WATCH();
  struct Failure {
    const char* name;
    host::FailureRule rule;
    std::size_t frees;  // the buffer that was obtained, if any
  };
  // The second buffer is requested even when the first request fails. With either one failing, the
  // other was obtained and must be released; with both failing there is nothing to release.
  const Failure kFailures[] = {
      {"first buffer", {.nth = 1}, 1},
      {"second buffer", {.nth = 2}, 1},
      {"both buffers", {.all = true}, 0},
  };
  const std::string kSeparator = "A\x82\x61";
  // Three separator bytes plus one, twice. The requests are the same in all three rows, because a
  // failed request is recorded too.
  const std::vector<std::size_t> kSizes = {4, 4};
  for (const Failure& failure : kFailures) {
    SCOPED_TRACE(failure.name);
    HostString* source = S("pa\x82\x61q");
    HostString* separator = S(kSeparator);

    host::SetFailureRule(failure.rule);
    EXPECT_EQ(host::CountFields(source, separator), 0);
    // The rule is lifted straight after the call, so that it applies to the plugin's requests and
    // not to the checks that follow.
    host::SetFailureRule({});
    // A copy, so that this record is still at hand whatever later calls do to LastCall.
    const host::CallRecord count = host::LastCall();
    EXPECT_EQ(host::StrError(), -108);
    EXPECT_EQ(RequestSizes(count), kSizes);
    EXPECT_EQ(Frees(count), failure.frees);
    // Running out of memory must not skip the releases of the two strings.
    EXPECT_EQ(Trace(count, source, separator), ExpectedTrace(source, separator, false));

    host::SetFailureRule(failure.rule);
    HostString* field = host::NthField(source, separator, 2);
    host::SetFailureRule({});
    const host::CallRecord nth = host::LastCall();
    EXPECT_EQ(host::Bytes(field), "");
    EXPECT_EQ(host::StrError(), -108);
    EXPECT_EQ(RequestSizes(nth), kSizes);
    EXPECT_EQ(Frees(nth), failure.frees);
    // Unlike the count, NthField still builds its empty result after the failure, and does so
    // after both releases.
    EXPECT_EQ(Trace(nth, source, separator), ExpectedTrace(source, separator, true));
    // The result range was never moved: the source's text, length 0.
    ASSERT_NE(fields::BuildEvent(nth), nullptr);
    EXPECT_EQ(fields::BuildEvent(nth)->address, source->buffer + 1);

    // With memory back, the same call succeeds.
    EXPECT_EQ(host::Bytes(host::NthField(source, separator, 2)), "q");
    EXPECT_EQ(host::StrError(), 0);
  }
}

// Texts whose last byte is the last readable one: a read past the source's
// or the separator's end stops the test.
struct GuardCase {
  const char* name;
  // The mode that the separator must have, asserted before use so that a row cannot pass by
  // running another mode's search.
  std::int16_t mode;
  std::string source;
  std::string separator;
  std::int32_t count;
  // The field whose number equals count; it runs to the end of the source, right up to the
  // unreadable page.
  std::string lastField;
};

// A lone lead byte at the end invites a read of a second byte that is not there. The rejected mode
// 5 hit tests the comparison instead: A{82 41} matches when folded, and telling it from A{82 61}
// needs the very last byte.
const GuardCase kGuardCases[] = {
    {"mode 0: separator last", 0, "a,b,", ",", 3, ""},
    {"mode 0: no match", 0, "abc", ",", 1, "abc"},
    {"mode 1: 5C as the last, second byte", 1, "a\x5C\x95\x5C", "\x5C", 2, "\x95\x5C"},
    {"mode 1: lone lead byte last", 1, "a\x5C\x81", "\x5C", 2, "\x81"},
    {"mode 1: lead-byte separator as the last byte", 1, "ab\x81", "\x81", 2, ""},
    {"mode 1: double-byte separator last", 1, "x\x81\x40", "\x81\x40", 2, ""},
    {"mode 1: 40 40 last, on a second byte, which mode 0 would accept", 1, "\x81\x40\x40",
     "\x40\x40", 1, "\x81\x40\x40"},
    {"mode 2: separator last", 2, "x1A", "1a", 2, ""},
    {"mode 3: lone lead byte last", 3, "xaB\x81", "ab", 2, "\x81"},
    {"mode 3: separator longer than the source", 3, "ab", "abc", 1, "ab"},
    {"mode 4: separator last", 4, "xA-", "a-", 2, ""},
    {"mode 5: verified hit last", 5, "pa\x82\x61", "A\x82\x61", 2, ""},
    {"mode 5: rejected hit last", 5, "pA\x82\x41", "A\x82\x61", 1, "pA\x82\x41"},
    {"mode 5: lone lead byte last", 5,
     "A\x82\x61"
     "b\x82",
     "A\x82\x61", 2, "b\x82"},
};

TEST_F(FieldsHostTest, TextsEndingAtAnUnreadablePageInEveryMode) {
  for (const GuardCase& row : kGuardCases) {
    SCOPED_TRACE(row.name);
    ASSERT_EQ(model::Mode(row.separator, 0), row.mode);
    // Source and separator get separate guarded strings, so a read past the end of either one is
    // caught.
    HostString* source = host::NewString(row.source, host::Placement::GuardPage);
    HostString* separator = host::NewString(row.separator, host::Placement::GuardPage);
    EXPECT_EQ(host::CountFields(source, separator), row.count);
    // Compared in hex because the fields may hold lone lead bytes, which would be unreadable in a
    // failure message.
    EXPECT_EQ(fields::Hex(host::Bytes(host::NthField(source, separator, row.count))),
              fields::Hex(row.lastField));
    // Asking for one field too many makes the search run out of separators at the end of the text.
    // That is no error, so the status stays 0.
    EXPECT_EQ(host::Bytes(host::NthField(source, separator, row.count + 1)), "");
    EXPECT_EQ(host::StrError(), 0);
  }
}

}  // namespace
