// The host's streaming call path against its logged one: the same library
// file, the same sources, the same results and statuses, and every hold
// released; the one reused source string ends each call with no hold. The
// streaming results are checked both as new strings and as the one reused
// record, which points into the source for a field or an unchanged line and
// holds its own copy otherwise, in every order the table brings.
#include "host/lean_call.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/method_call.h"
#include "host/substitute_host.h"

namespace {

class LeanCallTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string error;
    ASSERT_TRUE(host::LoadPluginFile(QORSJIS_PLUGIN_PATH, /*freshCopy=*/false, &error)) << error;
  }
};

TEST_F(LeanCallTest, GivesWhatTheLoggedCallsGive) {
  host::LeanMethods lean;
  std::string error;
  ASSERT_TRUE(host::PrepareLeanMethods(&lean, &error)) << error;
  // Sources with the traps: 5C and 7C as second bytes, folding, empty ones.
  const std::vector<std::string> sources = {
      "",     "a,b,,c", "\x95\x5C\\x\\", "\x83\x7C|a|", "ABC abc", std::string(3000, 'x') + ",y",
      "\x81",
  };
  const std::vector<std::string> patterns = {",", "\\", "|", "abc", ""};
  host::ReusableSource reused = host::MakeReusableSource();
  for (const bool reuseResults : {false, true}) {
    if (reuseResults) host::ReuseResultsFor(&reused);
    for (const std::int32_t checkType : {0, 2}) {
      host::StrCheckType(checkType);
      for (const std::string& text : sources) {
        // The text sits in a buffer with the spare byte in front, as the
        // line reader hands it out.
        const std::string buffer = "#" + text;
        host::AimSource(&reused, buffer.data() + 1, static_cast<std::uint32_t>(text.size()));
        HostString* logged = host::NewString(text);
        for (const std::string& patternText : patterns) {
          SCOPED_TRACE(std::string(reuseResults ? "reused results, " : "new results, ") +
                       "check type " + std::to_string(checkType) + ", source '" + text +
                       "', pattern '" + patternText + "'");
          HostString* pattern = host::NewString(patternText);
          HostString* replacement = host::NewString("<>");

          EXPECT_EQ(lean.countFields(reused.string, pattern), host::CountFields(logged, pattern));
          const std::int32_t loggedStatus = host::StrError();
          lean.countFields(reused.string, pattern);
          EXPECT_EQ(lean.strError(), loggedStatus);

          for (const std::int32_t n : {1, 2, 3}) {
            HostString* a = lean.nthField(reused.string, pattern, n);
            HostString* b = host::NthField(logged, pattern, n);
            EXPECT_EQ(host::TextOf(a), host::TextOf(b)) << "field " << n;
            if (a != nullptr) {
              EXPECT_EQ(host::IsReusedResult(a), reuseResults);
            }
            host::ReleaseResult(a);
            if (b != nullptr) host::FreeString(b);
          }
          for (const bool all : {true, false}) {
            HostString* a =
                (all ? lean.replaceAll : lean.replace)(reused.string, pattern, replacement);
            const std::int32_t leanStatus = lean.strError();
            HostString* b = all ? host::ReplaceAll(logged, pattern, replacement)
                                : host::Replace(logged, pattern, replacement);
            EXPECT_EQ(host::TextOf(a), host::TextOf(b)) << (all ? "all" : "first");
            EXPECT_EQ(leanStatus, host::StrError());
            if (a != nullptr) {
              EXPECT_EQ(host::IsReusedResult(a), reuseResults);
            }
            host::ReleaseResult(a);
            if (b != nullptr) host::FreeString(b);
          }
          EXPECT_EQ(host::HoldCount(reused.string), 0);
          EXPECT_EQ(host::HoldCount(pattern), 0);
          EXPECT_EQ(host::HoldCount(replacement), 0);
          host::FreeString(pattern);
          host::FreeString(replacement);
        }
        host::FreeString(logged);
      }
    }
  }
  EXPECT_TRUE(host::UnbalancedStrings().empty());
  host::ReleaseSource(&reused);
  host::StrCheckType(0);
}

// Built bytes handed straight to a sink: they arrive whole, in one piece,
// the result has their length (which the library checks, so its status stays
// 0), and a piece of the source is still lent, not sent.
TEST_F(LeanCallTest, BuiltBytesGoToTheSinkWithTheirLength) {
  host::LeanMethods lean;
  std::string error;
  ASSERT_TRUE(host::PrepareLeanMethods(&lean, &error)) << error;
  host::ReusableSource reused = host::MakeReusableSource();
  host::ReuseResultsFor(&reused);
  std::string sent;
  int pieces = 0;
  struct Sink {
    std::string* sent;
    int* pieces;
  } sink{&sent, &pieces};
  host::SendBuiltBytesTo(
      [](void* context, const char* bytes, std::uint32_t length) {
        auto* to = static_cast<Sink*>(context);
        to->sent->append(bytes, length);
        ++*to->pieces;
      },
      &sink);
  const std::string buffer = "#a|b\x83\x7C|c";
  host::AimSource(&reused, buffer.data() + 1, static_cast<std::uint32_t>(buffer.size() - 1));
  HostString* pattern = host::NewString("|");
  HostString* replacement = host::NewString("||");
  HostString* result = lean.replaceAll(reused.string, pattern, replacement);
  EXPECT_EQ(lean.strError(), 0);
  EXPECT_EQ(sent, "a||b\x83\x7C||c");
  EXPECT_EQ(pieces, 1);
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(result->length, sent.size());
  HostString* field = lean.nthField(reused.string, pattern, 2);
  EXPECT_EQ(host::TextOf(field), "b\x83\x7C");
  EXPECT_EQ(pieces, 1);
  host::SendBuiltBytesTo(nullptr, nullptr);
  host::FreeString(pattern);
  host::FreeString(replacement);
  host::ReleaseSource(&reused);
}

}  // namespace
