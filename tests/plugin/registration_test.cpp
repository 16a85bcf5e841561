// Start-up through the substitute host: what the plug-in asks of the
// resolver, the version it announces and the six records it registers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/host_fixture.h"

namespace {

using Strings = std::vector<std::string>;

// What one registration must look like. The declaration is matched as the text handed to the host,
// while the name, parameters and result are matched against what the host parsed out of that text.
struct ExpectedRecord {
  const char* declaration;
  const char* name;
  std::vector<host::ValueType> parameters;
  host::ValueType result;
};

// The order is part of the expectation: records are compared index by index, and the lists built
// from this table keep its order. Letter case and spacing in the declarations count too, such as
// the blanks inside the parentheses of qor_StrCheckType.
const ExpectedRecord kRecords[] = {
    {"qor_StrCheckType( Type as Integer )",
     "qor_StrCheckType",
     {host::ValueType::Integer},
     host::ValueType::None},
    {"qor_StrError as Integer", "qor_StrError", {}, host::ValueType::Integer},
    {"qor_CountFields(source as string, separator as string) as integer",
     "qor_CountFields",
     {host::ValueType::String, host::ValueType::String},
     host::ValueType::Integer},
    {"qor_NthField(source as String, separator as String, fieldNumber as Integer) as String",
     "qor_NthField",
     {host::ValueType::String, host::ValueType::String, host::ValueType::Integer},
     host::ValueType::String},
    {"qor_ReplaceAll(sourceString as String, oldString as String, newString as String) as String",
     "qor_ReplaceAll",
     {host::ValueType::String, host::ValueType::String, host::ValueType::String},
     host::ValueType::String},
    {"qor_Replace(sourceString as String, oldString as String, newString as String) as String",
     "qor_Replace",
     {host::ValueType::String, host::ValueType::String, host::ValueType::String},
     host::ValueType::String},
};

// Keeps the order and any repeats, so comparing with AllDeclarations shows a missing, doubled or
// misplaced record.
Strings RegisteredDeclarations() {
  Strings texts;
  for (const host::Registration& r : host::State().registrations) texts.push_back(r.declaration);
  return texts;
}

Strings AllDeclarations() {
  Strings texts;
  for (const ExpectedRecord& record : kRecords) texts.push_back(record.declaration);
  return texts;
}

using RegistrationTest = UnconnectedHostTest;

// Seven calls into the host, one version and six records, need just two queries, because the
// answer for PluginRegisterMethod is kept after the first record. The query counts hold only when
// no earlier start-up has filled that slot.
TEST_F(RegistrationTest, AsksTwoNamesAnnouncesFiveAndRegistersSixRecordsInOrder) {
  REQUIRE_FRESH_PLUGIN();
  Connect();
  const host::HostState& state = host::State();
  EXPECT_EQ(state.resolverQueries, (Strings{"RegisterPluginVersion", "PluginRegisterMethod"}));
  EXPECT_EQ(state.versions, std::vector<std::int32_t>{5});
  // Stops the test on a wrong count, since the loop below indexes six entries.
  ASSERT_EQ(state.registrations.size(), 6u);
  for (size_t i = 0; i < 6; ++i) {
    const host::Registration& r = state.registrations[i];
    const ExpectedRecord& expected = kRecords[i];
    SCOPED_TRACE(expected.name);
    EXPECT_EQ(r.declaration, expected.declaration);
    EXPECT_NE(r.function, nullptr);
    EXPECT_EQ(r.setter, nullptr);
    // The parsed fields are compared only once the declaration is known to have parsed.
    ASSERT_TRUE(r.parsed.valid);
    EXPECT_EQ(r.parsed.name, expected.name);
    std::vector<host::ValueType> parameters;
    for (const host::Parameter& p : r.parsed.parameters) parameters.push_back(p.type);
    EXPECT_EQ(parameters, expected.parameters);
    EXPECT_EQ(r.parsed.result, expected.result);
  }
  EXPECT_TRUE(host::MissingMethods().empty());
}

TEST_F(RegistrationTest, ResolverThatKnowsNothingGetsAskedOnceForTheVersionAndPerRecord) {
  REQUIRE_FRESH_PLUGIN();
  // The three string entry points are refused as well, yet the expected queries below leave them
  // out: start-up does not ask for them.
  host::State().rules.missing = {"RegisterPluginVersion", "PluginRegisterMethod", "REALLockString",
                                 "REALUnlockString", "REALBuildString"};
  Connect();
  Strings expected = {"RegisterPluginVersion"};
  // With no answer to keep, each record asks again: 1 query for the version and 6 for the records.
  expected.insert(expected.end(), 6, "PluginRegisterMethod");
  EXPECT_EQ(host::State().resolverQueries, expected);
  EXPECT_TRUE(host::State().versions.empty());
  EXPECT_TRUE(host::State().registrations.empty());
}

TEST_F(RegistrationTest, NullAnswerIsNotRememberedSoOnlyTheFirstRecordIsLost) {
  REQUIRE_FRESH_PLUGIN();
  // Only the first query for this name gets null. Record 1 is lost, record 2 asks again and gets
  // the entry point, and records 3 to 6 reuse it, which makes two queries for the name.
  host::State().rules.nullFirst["PluginRegisterMethod"] = 1;
  Connect();
  EXPECT_EQ(host::State().resolverQueries,
            (Strings{"RegisterPluginVersion", "PluginRegisterMethod", "PluginRegisterMethod"}));
  Strings expected = AllDeclarations();
  // The lost record is the first in the table, qor_StrCheckType.
  expected.erase(expected.begin());
  EXPECT_EQ(RegisteredDeclarations(), expected);
}

TEST_F(RegistrationTest, MissingVersionEntryPointSkipsOnlyTheAnnouncement) {
  REQUIRE_FRESH_PLUGIN();
  host::State().rules.missing = {"RegisterPluginVersion"};
  Connect();
  EXPECT_TRUE(host::State().versions.empty());
  EXPECT_EQ(RegisteredDeclarations(), AllDeclarations());
}

TEST_F(RegistrationTest, SecondPluginMainAnnouncesAndRegistersAgainWithTheCachedSlot) {
  REQUIRE_FRESH_PLUGIN();
  Connect();
  // The host's logs are not cleared in between, so the expectations below cover both runs
  // together.
  host::RunPluginMain();
  // The version has no slot and is asked for again; the registration entry
  // point was remembered.
  EXPECT_EQ(host::State().resolverQueries,
            (Strings{"RegisterPluginVersion", "PluginRegisterMethod", "RegisterPluginVersion"}));
  EXPECT_EQ(host::State().versions, (std::vector<std::int32_t>{5, 5}));
  Strings twice = AllDeclarations();
  Strings again = AllDeclarations();
  twice.insert(twice.end(), again.begin(), again.end());
  EXPECT_EQ(RegisteredDeclarations(), twice);
}

TEST_F(RegistrationTest, StatusIsZeroStraightAfterLoading) {
  REQUIRE_FRESH_PLUGIN();
  Connect();
  EXPECT_EQ(host::StrError(), 0);
}

TEST_F(RegistrationTest, StatusMethodsAskNoEntryPointAndTouchNoString) {
  Connect();
  // Drops the queries made by start-up, so the final check sees only those of the status methods.
  host::State().resolverQueries.clear();
  host::StrCheckType(7);
  // Checked after each call, because LastCall shows just the latest one.
  EXPECT_TRUE(host::LastCall().events.empty());
  host::StrError();
  EXPECT_TRUE(host::LastCall().events.empty());
  // A setting of 7 is not used up by a call as 1 is, so it is put back to 0 before other tests
  // run.
  host::StrCheckType(0);
  EXPECT_TRUE(host::State().resolverQueries.empty());
}

}  // namespace
