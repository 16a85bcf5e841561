// The host fixture; see host_fixture.h.
#include "tests/support/host_fixture.h"

// The failure rule is cleared before connecting, so a rule left by an earlier test cannot fail the
// plug-in's own start-up.
void HostTest::SetUp() {
  host::ResetHost();
  host::SetFailureRule({});
  if (connectInSetUp_) Connect();
}

void HostTest::Connect() {
  std::string error;
  ASSERT_TRUE(testhost::ConnectPlugin(&error)) << error;
  // The linked-in plug-in keeps CheckType between tests: start from 0.
  if (host::FindMethod("qor_StrCheckType") != nullptr) {
    host::StrCheckType(0);
    // Drops the record of the reset call above, so a test sees only its own calls.
    host::State().calls.clear();
  }
}

void HostTest::TearDown() {
  host::SetFailureRule({});
  for (const host::CallRecord& call : host::State().calls) {
    // GoogleTest evaluates the streamed text only on failure, so front() is not reached when
    // errors is empty.
    EXPECT_TRUE(call.errors.empty()) << call.method << ": " << call.errors.front();
    EXPECT_EQ(call.liveBlocksAfter, 0u) << call.method << " returned holding memory";
    EXPECT_EQ(call.foreignFrees, 0u) << call.method << " freed a block it did not obtain";
  }
  EXPECT_TRUE(host::UnbalancedStrings().empty()) << "a string was left with a hold";
  // Unloading and resetting come last, because the checks above read the host's records.
  host::UnloadPlugin();
  host::ResetHost();
}

std::string EventTrace(const host::CallRecord& call,
                       std::initializer_list<std::pair<const char*, const HostString*>> names) {
  std::string trace;
  for (const host::StringEvent& event : call.events) {
    if (!trace.empty()) trace += ", ";
    if (event.kind == host::StringEventKind::Build) {
      trace += "build";
      continue;
    }
    trace += event.kind == host::StringEventKind::Lock ? "lock " : "unlock ";
    const char* name = nullptr;
    for (const auto& [argumentName, string] : names) {
      // Strings are matched by address, not content; if one string is listed under two names, the
      // first wins.
      if (string == event.string) {
        name = argumentName;
        break;
      }
    }
    // A null string that no listed name matches shows as "null", and an unlisted string as "?".
    trace += name != nullptr ? name : (event.string == nullptr ? "null" : "?");
  }
  return trace;
}
