// Hosts that are not like ours: one that offers no entry point at all, one
// without the string entry points or without REALBuildString, one whose
// resolver answers null before it answers with an address, one whose
// REALBuildString gives null or a string of the wrong length, and a second
// call of REALPluginMain. The library must go on as if nothing were wrong,
// with only the results and statuses that such a host leaves it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tests/robustness/robustness_support.h"

namespace {

using robust::Method;
using Strings = std::vector<std::string>;

const Strings kStringEntryPoints = {"REALLockString", "REALUnlockString", "REALBuildString"};

std::size_t Queries(const std::string& name) {
  const Strings& queries = host::State().resolverQueries;
  return static_cast<std::size_t>(std::count(queries.begin(), queries.end(), name));
}

struct HostCase {
  const char* name;
  Method method;
  std::string source;
  std::string pattern;
  std::string newText;
  std::int32_t fieldNumber;
  robust::Outcome expected;
  bool builds;  // the call reaches REALBuildString
};

robust::Outcome Count(std::int32_t count, std::int32_t status) {
  return {count, true, "", status};
}
robust::Outcome Null(std::int32_t status) {
  return {0, true, "", status};
}
robust::Outcome Text(std::string bytes, std::int32_t status) {
  return {0, false, std::move(bytes), status};
}

void ExpectOutcome(const robust::Outcome& seen, const robust::Outcome& expected) {
  EXPECT_EQ(seen.status, expected.status);
  EXPECT_EQ(seen.count, expected.count);
  EXPECT_EQ(seen.null, expected.null);
  EXPECT_EQ(seen.bytes, expected.bytes);
}

robust::Outcome RunCase(const HostCase& row) {
  return robust::Run(row.method, {host::NewString(row.source), host::NewString(row.pattern),
                                  host::NewString(row.newText), row.fieldNumber});
}

// What every method gives when the host builds nothing: the counts are
// untouched, every string result is null, and only a replacement whose
// output was not empty notices (-108); the copies of the source are not
// measured.
const HostCase kWithoutBuild[] = {
    {"count", Method::CountFields, "a,b", ",", "", 0, Count(2, 0), false},
    {"count, empty separator", Method::CountFields, "a,b", "", "", 0, Count(1, 2), false},
    {"field", Method::NthField, "a,b", ",", "", 2, Null(0), true},
    {"field beyond the last", Method::NthField, "a,b", ",", "", 3, Null(0), true},
    {"field, empty source", Method::NthField, "", ",", "", 1, Null(1), true},
    {"field, number 0", Method::NthField, "a,b", ",", "", 0, Null(4), true},
    {"all", Method::ReplaceAll, "a,b", ",", "+", 0, Null(-108), true},
    {"all, output empty", Method::ReplaceAll, "--", "-", "", 0, Null(0), true},
    {"all, old text empty: the copy is not measured", Method::ReplaceAll, "abc", "", "x", 0,
     Null(8), true},
    {"all, no raw occurrence: the copy is not measured", Method::ReplaceAll, "abc", "!", "x", 0,
     Null(0), true},
    {"all, empty source", Method::ReplaceAll, "", ",", "x", 0, Null(1), false},
    {"first", Method::Replace, "a,b,c", ",", "", 0, Null(-108), true},
};

// The same calls with a REALBuildString that adds a byte: only the output
// buffer's string is measured, and the host's string is the result anyway.
const HostCase kBuildTooLong[] = {
    {"field", Method::NthField, "a,b", ",", "", 2, Text(std::string("b\0", 2), 0), true},
    {"field beyond the last", Method::NthField, "a,b", ",", "", 3, Text(std::string(1, '\0'), 0),
     true},
    {"all", Method::ReplaceAll, "a,b", ",", "+", 0, Text(std::string("a+b\0", 4), -108), true},
    {"all, output empty", Method::ReplaceAll, "--", "-", "", 0, Text(std::string(1, '\0'), -108),
     true},
    {"all, old text empty: the copy is not measured", Method::ReplaceAll, "abc", "", "x", 0,
     Text(std::string("abc\0", 4), 8), true},
    {"all, no raw occurrence: the copy is not measured", Method::ReplaceAll, "abc", "!", "x", 0,
     Text(std::string("abc\0", 4), 0), true},
    {"first, mode 5", Method::Replace, "a\x83\x61-a\x83\x61", "A\x83\x61", "#", 0,
     Text(std::string("#-a\x83\x61\0", 6), -108), true},
};

using ForeignHostTest = UnconnectedHostTest;

TEST_F(ForeignHostTest, NoEntryPointAtAllThenAHostWithAllOfThem) {
  REQUIRE_FRESH_PLUGIN();
  host::State().rules.missing = {"RegisterPluginVersion", "PluginRegisterMethod", "REALLockString",
                                 "REALUnlockString", "REALBuildString"};
  Connect();
  EXPECT_TRUE(host::State().registrations.empty());
  EXPECT_TRUE(host::State().versions.empty());
  Strings expected = {"RegisterPluginVersion"};
  expected.insert(expected.end(), 6, "PluginRegisterMethod");
  EXPECT_EQ(host::State().resolverQueries, expected);

  // Nothing of the null answers was kept: the next start-up registers all
  // six, and the methods work.
  host::State().rules.missing.clear();
  host::RunPluginMain();
  EXPECT_EQ(host::State().versions, std::vector<std::int32_t>{5});
  ASSERT_TRUE(host::MissingMethods().empty());
  EXPECT_EQ(host::Bytes(host::ReplaceAll(host::NewString("a-b"), host::NewString("-"),
                                         host::NewString("+"))),
            "a+b");
  EXPECT_EQ(host::StrError(), 0);
}

TEST_F(ForeignHostTest, WithoutStringEntryPointsNothingIsHeldAndNothingBuilt) {
  REQUIRE_FRESH_PLUGIN();
  host::State().rules.missing = {kStringEntryPoints.begin(), kStringEntryPoints.end()};
  Connect();
  for (const HostCase& row : kWithoutBuild) {
    SCOPED_TRACE(row.name);
    const std::size_t locksAsked = Queries("REALLockString");
    ExpectOutcome(RunCase(row), row.expected);
    const host::CallRecord& call =
        host::State().calls[host::State().calls.size() - 2];  // before qor_StrError
    EXPECT_TRUE(call.events.empty()) << "a call reached a missing entry point";
    // A null answer is not kept: each hold asks again.
    const std::size_t holds = robust::IsReplacement(row.method) ? 3 : 2;
    EXPECT_EQ(Queries("REALLockString") - locksAsked, holds);
  }
}

TEST_F(ForeignHostTest, WithoutBuildStringHoldsStillBalance) {
  REQUIRE_FRESH_PLUGIN();
  host::State().rules.missing = {"REALBuildString"};
  Connect();
  for (const HostCase& row : kWithoutBuild) {
    SCOPED_TRACE(row.name);
    const std::size_t buildsAsked = Queries("REALBuildString");
    ExpectOutcome(RunCase(row), row.expected);
    const host::CallRecord& call = host::State().calls[host::State().calls.size() - 2];
    const std::size_t holds = robust::IsReplacement(row.method) ? 3 : 2;
    EXPECT_EQ(call.events.size(), 2 * holds);
    EXPECT_EQ(Queries("REALBuildString") - buildsAsked, row.builds ? 1u : 0u);
    EXPECT_TRUE(host::UnbalancedStrings().empty());
  }
}

TEST_F(ForeignHostTest, BuildStringThatGivesNull) {
  Connect();
  host::State().build = host::BuildBehaviour::ReturnNull;
  for (const HostCase& row : kWithoutBuild) {
    SCOPED_TRACE(row.name);
    ExpectOutcome(RunCase(row), row.expected);
  }
}

TEST_F(ForeignHostTest, BuildStringThatGivesTheWrongLength) {
  Connect();
  host::State().build = host::BuildBehaviour::LengthPlusOne;
  for (const HostCase& row : kBuildTooLong) {
    SCOPED_TRACE(row.name);
    ExpectOutcome(RunCase(row), row.expected);
  }
}

TEST_F(ForeignHostTest, BuildStringResolvedOnlyOnTheSecondAsking) {
  REQUIRE_FRESH_PLUGIN();
  host::State().rules.nullFirst["REALBuildString"] = 2;
  Connect();
  // The first two builds find no entry point; the third gets the address.
  EXPECT_EQ(host::NthField(host::NewString("a,b"), host::NewString(","), 2), nullptr);
  EXPECT_EQ(host::StrError(), 0);
  EXPECT_EQ(host::ReplaceAll(host::NewString("a,b"), host::NewString(","), host::NewString("")),
            nullptr);
  EXPECT_EQ(host::StrError(), -108);
  EXPECT_EQ(host::Bytes(host::ReplaceAll(host::NewString("a,b"), host::NewString(","),
                                         host::NewString(""))),
            "ab");
  EXPECT_EQ(host::StrError(), 0);
  EXPECT_EQ(Queries("REALBuildString"), 3u);
  // Once given, the address is kept.
  EXPECT_EQ(host::Bytes(host::NthField(host::NewString("a,b"), host::NewString(","), 1)), "a");
  EXPECT_EQ(Queries("REALBuildString"), 3u);
}

TEST_F(ForeignHostTest, HoldEntryPointsResolvedOnlyOnTheSecondAsking) {
  REQUIRE_FRESH_PLUGIN();
  // Each hold and release asks again until it gets an address, so the first
  // call's first hold or first release is simply not made. The host sees
  // the imbalance that its resolver caused; the library goes on.
  struct Case {
    const char* name;
    const char* entryPoint;
    const char* trace;
    const char* hostError;  // what the host notices, if anything
    std::int32_t sourceHolds;
  };
  const Case kCases[] = {
      {"first hold missed", "REALLockString", "lock separator, unlock source, unlock separator",
       "REALUnlockString without a hold", 0},
      {"first release missed", "REALUnlockString", "lock source, lock separator, unlock separator",
       nullptr, 1},
  };
  for (const Case& row : kCases) {
    SCOPED_TRACE(row.name);
    host::ResetHost();
    host::State().rules.nullFirst[row.entryPoint] = 1;
    Connect();
    HostString* source = host::NewString("a,b");
    HostString* separator = host::NewString(",");
    EXPECT_EQ(host::CountFields(source, separator), 2);
    const host::CallRecord& call = host::LastCall();
    EXPECT_EQ(EventTrace(call, {{"source", source}, {"separator", separator}}), row.trace);
    if (row.hostError != nullptr) {
      ASSERT_EQ(call.errors.size(), 1u);
      EXPECT_EQ(call.errors[0], row.hostError);
    } else {
      EXPECT_TRUE(call.errors.empty());
    }
    EXPECT_EQ(host::HoldCount(source), row.sourceHolds);
    EXPECT_EQ(host::StrError(), 0);

    // From the second call on every hold is balanced.
    HostString* again = host::NewString("x,y,z");
    EXPECT_EQ(host::CountFields(again, separator), 3);
    EXPECT_EQ(EventTrace(host::LastCall(), {{"source", again}, {"separator", separator}}),
              "lock source, lock separator, unlock source, unlock separator");
    EXPECT_EQ(host::HoldCount(again), 0);
    // The first call's imbalance is the host's own doing: forget it.
    host::ResetHost();
    host::UnloadPlugin();
  }
}

TEST_F(ForeignHostTest, SecondPluginMainKeepsStatusSettingAndEntryPoints) {
  Connect();
  host::StrCheckType(2);
  // Resolves all three string entry points, and leaves status 1.
  EXPECT_EQ(host::Bytes(host::NthField(host::NewString(""), host::NewString(","), 1)), "");
  host::State().resolverQueries.clear();
  host::RunPluginMain();
  // Nothing happens at start-up but the announcement and the registrations:
  // the status and the setting stay, and no string entry point is asked for
  // again.
  EXPECT_EQ(host::StrError(), 1);
  EXPECT_EQ(host::CountFields(host::NewString("aXbxc"), host::NewString("x")), 2);
  EXPECT_EQ(host::Bytes(host::NthField(host::NewString("aXbxc"), host::NewString("x"), 2)), "c");
  EXPECT_EQ(host::Bytes(host::Replace(host::NewString("aXbxc"), host::NewString("x"),
                                      host::NewString("-"))),
            "aXb-c");
  host::StrCheckType(0);
  for (const std::string& name : kStringEntryPoints) EXPECT_EQ(Queries(name), 0u) << name;
  EXPECT_EQ(host::State().registrations.size(), 12u);
}

}  // namespace
