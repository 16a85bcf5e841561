// Running out of memory at every allocation point: for each string method
// and each mode, the k-th request alone is refused, and then every request
// from the k-th on, for k from 1 to one past the last request of a clean
// call. Each refusal must give the method's out-of-memory result with -108,
// except a refused first chunk of the output buffer, which is retried with a
// smaller one; none may leave a block or a hold behind, and CheckType and
// ReplaceFirstOnly must be back at rest afterwards.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "operations/output_memory_pages.h"
#include "reference/reference_model.h"
#include "tests/robustness/robustness_support.h"

namespace {

using robust::Method;

struct SweepCase {
  const char* name;
  Method method;
  std::int16_t mode;  // what the model gives the pattern under checkType
  std::int16_t checkType;
  std::string source;
  std::string pattern;
  std::string newText;
  std::int32_t fieldNumber;
  robust::Outcome clean;  // count or bytes of a call with memory to spare
  std::size_t requests;   // made by that call
  bool firstRetried;      // a refused first request is retried with a smaller chunk
};

robust::Outcome Count(std::int32_t count) {
  return {count, true, "", 0};
}
robust::Outcome Text(std::string bytes) {
  return {0, false, std::move(bytes), 0};
}

const std::string kMode5Old = "A\x83\x61";
// Five matches of kMode5Old, each followed by a blank; one decoy A{83 41}.
const std::string kMode5Source = "a\x83\x61 A\x83\x41 A\x83\x61 a\x83\x61 a\x83\x61 a\x83\x61 ";
// Grows each replacement by 512 bytes: a chunk of 1024, two per batch.
const std::string kGrow512 = std::string(515, 'N');
// Grows each by 1197 bytes, more than a batch: every replacement is a batch.
const std::string kGrow1197 = std::string(1200, 'W');

std::string Times(const std::string& text, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += text;
  return out;
}

const SweepCase kCases[] = {
    // The field methods ask for memory only in mode 5: two scratch buffers.
    {"count, mode 0", Method::CountFields, 0, 0, "a,b,,c", ",", "", 0, Count(4), 0, false},
    {"count, mode 1", Method::CountFields, 1, 0, "x\x95\x5Cy\x5Cz", "\x5C", "", 0, Count(2), 0,
     false},
    {"count, mode 1 by CheckType 1", Method::CountFields, 1, 1, "aXbxc", "x", "", 0, Count(2), 0,
     false},
    {"count, mode 2", Method::CountFields, 2, 0, "x1Ay1az", "1a", "", 0, Count(3), 0, false},
    {"count, mode 3", Method::CountFields, 3, 0, "aXbxc", "x", "", 0, Count(3), 0, false},
    {"count, mode 4", Method::CountFields, 4, 0, "xA-ya-z", "a-", "", 0, Count(3), 0, false},
    {"count, mode 5", Method::CountFields, 5, 0, kMode5Source, kMode5Old, "", 0, Count(6), 2,
     false},
    {"count, mode 5 by a trail letter of either case", Method::CountFields, 5, 0,
     "1a\x82\x61-1A\x82\x41", "1a\x82\x61", "", 0, Count(2), 2, false},
    {"field, mode 0", Method::NthField, 0, 0, "a,b,,c", ",", "", 4, Text("c"), 0, false},
    {"field, mode 1", Method::NthField, 1, 0, "x\x95\x5Cy\x5Cz", "\x5C", "", 1, Text("x\x95\x5Cy"),
     0, false},
    {"field, mode 1 by CheckType 1", Method::NthField, 1, 1, "aXbxc", "x", "", 2, Text("c"), 0,
     false},
    {"field, mode 2", Method::NthField, 2, 0, "x1Ay1az", "1a", "", 2, Text("y"), 0, false},
    {"field, mode 3", Method::NthField, 3, 0, "aXbxc", "x", "", 2, Text("b"), 0, false},
    {"field, mode 4", Method::NthField, 4, 0, "xA-ya-z", "a-", "", 3, Text("z"), 0, false},
    {"field, mode 5", Method::NthField, 5, 0, kMode5Source, kMode5Old, "", 2, Text(" A\x83\x41 "),
     2, false},
    {"field, mode 5, beyond the last field", Method::NthField, 5, 0, kMode5Source, kMode5Old, "", 7,
     Text(""), 2, false},

    // Replacement: the output buffer first, then the scratch buffers of mode
    // 5, then one resize per full batch.
    {"all, mode 0, shrinking", Method::ReplaceAll, 0, 0, "a,b,,c", ",", "", 0, Text("abc"), 1,
     false},
    {"all, mode 0, no raw occurrence: no buffer", Method::ReplaceAll, 0, 0, "hello", "!", "?", 0,
     Text("hello"), 0, false},
    {"all, mode 1, growing", Method::ReplaceAll, 1, 0, "\x83\x5C\x5C", "\x5C", "//", 0,
     Text("\x83\x5C//"), 1, true},
    {"all, mode 1, only a rejected raw hit", Method::ReplaceAll, 1, 0, "\x83\x5C", "\x5C", "/", 0,
     Text("\x83\x5C"), 1, false},
    {"all, mode 1 by CheckType 1, growing", Method::ReplaceAll, 1, 1, "aXbxc", "x", "--", 0,
     Text("aXb--c"), 1, true},
    {"all, mode 2, growing", Method::ReplaceAll, 2, 0, "x1Ay", "1a", "++++", 0, Text("x++++y"), 1,
     true},
    {"all, mode 3, 1025 matches: one resize", Method::ReplaceAll, 3, 0, Times("a", 1025), "a", "bb",
     0, Text(Times("bb", 1025)), 2, true},
    {"all, mode 4, shrinking", Method::ReplaceAll, 4, 0, "xA-ya-z", "a-", "=", 0, Text("x=y=z"), 1,
     false},
    {"all, mode 5, two per batch: two resizes", Method::ReplaceAll, 5, 0, kMode5Source, kMode5Old,
     kGrow512, 0,
     Text(kGrow512 + " A\x83\x41 " + kGrow512 + " " + kGrow512 + " " + kGrow512 + " " + kGrow512 +
          " "),
     5, true},
    {"all, mode 5, growth beyond a batch: one per batch", Method::ReplaceAll, 5, 0,
     "a\x83\x61-a\x83\x41", kMode5Old, kGrow1197, 0, Text(kGrow1197 + "-a\x83\x41"), 4, false},
    {"first, mode 0, shrinking", Method::Replace, 0, 0, "a,b,,c", ",", "", 0, Text("ab,,c"), 1,
     false},
    {"first, mode 1, growing", Method::Replace, 1, 0, "\x83\x5C\x5C\x5C", "\x5C", "//", 0,
     Text("\x83\x5C//\x5C"), 1, false},
    {"first, mode 1 by CheckType 1, growing", Method::Replace, 1, 1, "aXbxcx", "x", "--", 0,
     Text("aXb--cx"), 1, false},
    {"first, mode 2, growing", Method::Replace, 2, 0, "x1Ay1a", "1a", "++++", 0, Text("x++++y1a"),
     1, false},
    {"first, mode 3, 1025 matches: never resized", Method::Replace, 3, 0, Times("a", 1025), "a",
     "bb", 0, Text("bb" + Times("a", 1024)), 1, false},
    {"first, mode 4, growing", Method::Replace, 4, 0, "xA-ya-z", "a-", "a--", 0, Text("xa--ya-z"),
     1, false},
    {"first, mode 5, growing", Method::Replace, 5, 0, kMode5Source, kMode5Old, kGrow512, 0,
     Text(kGrow512 + kMode5Source.substr(3)), 3, false},
};

robust::Arguments ArgumentsOf(const SweepCase& row) {
  return {host::NewString(row.source), host::NewString(row.pattern), host::NewString(row.newText),
          row.fieldNumber};
}

robust::Outcome Call(const SweepCase& row, const host::FailureRule& rule) {
  const robust::Arguments arguments = ArgumentsOf(row);
  host::StrCheckType(row.checkType);
  host::SetFailureRule(rule);
  robust::Outcome outcome = robust::Run(row.method, arguments);
  host::SetFailureRule({});
  return outcome;
}

// The call of the method itself: StrError and the probe came after it.
const host::CallRecord& MethodCall() {
  const std::vector<host::CallRecord>& calls = host::State().calls;
  for (auto it = calls.rbegin(); it != calls.rend(); ++it) {
    if (it->method != "qor_StrError" && it->method != "qor_StrCheckType") return *it;
  }
  return calls.back();
}

void ExpectSame(const robust::Outcome& seen, const robust::Outcome& expected) {
  EXPECT_EQ(seen.status, 0);
  EXPECT_EQ(seen.count, expected.count);
  EXPECT_EQ(seen.null, expected.null);
  EXPECT_EQ(seen.bytes, expected.bytes);
}

// Nothing of the call survives it.
void ExpectNothingLeft() {
  const host::CallRecord& call = MethodCall();
  EXPECT_EQ(call.liveBlocksAfter, 0u) << "a block was left behind";
  EXPECT_EQ(call.foreignFrees, 0u);
  EXPECT_TRUE(call.errors.empty());
  EXPECT_TRUE(host::UnbalancedStrings().empty()) << "a string was left held";
}

using AllocationFailureTest = HostTest;

TEST_F(AllocationFailureTest, CleanCallsMakeTheRequestsTheSweepCovers) {
  REQUIRE_ALLOCATION_WATCH();
  for (const SweepCase& row : kCases) {
    SCOPED_TRACE(row.name);
    ASSERT_EQ(model::Mode(row.pattern, row.checkType), row.mode);
    ExpectSame(Call(row, {}), row.clean);
    EXPECT_EQ(RequestSizes(MethodCall()).size(), row.requests);
    ExpectNothingLeft();
  }
}

TEST_F(AllocationFailureTest, EachRequestRefusedInTurn) {
  REQUIRE_ALLOCATION_WATCH();
  for (const SweepCase& row : kCases) {
    for (std::uint32_t k = 1; k <= row.requests + 1; ++k) {
      SCOPED_TRACE(std::string(row.name) + ", only request " + std::to_string(k) + " refused");
      const robust::Outcome outcome = Call(row, {.nth = k});
      const std::vector<host::AllocationEvent>& log = MethodCall().allocations;
      std::vector<const host::AllocationEvent*> requests;
      for (const host::AllocationEvent& event : log) {
        if (event.kind != host::AllocationKind::Free) requests.push_back(&event);
      }
      if (k > row.requests) {
        ExpectSame(outcome, row.clean);
      } else {
        // The rule did refuse a request of this call.
        ASSERT_GE(requests.size(), k);
        EXPECT_EQ(requests[k - 1]->result, nullptr);
        if (k == 1 && row.firstRetried) {
          ExpectSame(outcome, row.clean);
        } else {
          EXPECT_TRUE(robust::IsOutOfMemory(row.method, outcome))
              << "status " << outcome.status << ", count " << outcome.count << ", bytes \""
              << outcome.bytes << "\"";
        }
      }
      ExpectNothingLeft();
      EXPECT_EQ(robust::SettingsProbe(), robust::kSettingsAtRest);
    }
  }
}

TEST_F(AllocationFailureTest, EveryRequestFromTheKthOnRefused) {
  REQUIRE_ALLOCATION_WATCH();
  for (const SweepCase& row : kCases) {
    for (std::uint32_t k = 1; k <= row.requests + 1; ++k) {
      SCOPED_TRACE(std::string(row.name) + ", requests from " + std::to_string(k) + " refused");
      const robust::Outcome outcome = Call(row, {.fromNth = k});
      if (k > row.requests) {
        ExpectSame(outcome, row.clean);
      } else {
        EXPECT_TRUE(robust::IsOutOfMemory(row.method, outcome))
            << "status " << outcome.status << ", count " << outcome.count << ", bytes \""
            << outcome.bytes << "\"";
      }
      ExpectNothingLeft();
      EXPECT_EQ(robust::SettingsProbe(), robust::kSettingsAtRest);
    }
  }
}

TEST_F(AllocationFailureTest, EachPageCommitRefusedInTurn) {
  REQUIRE_ALLOCATION_WATCH();
  // An output in reserved pages that grows to nearly twice its size, a batch
  // at a time: its pages are committed ahead, a few times in all, and the
  // system refusing any of those commits, alone or with every later one, is
  // a refused request (the first, the first chunk's, is retried smaller).
  // One match in 64 bytes, each lengthened by 63, keeps the calls cheap.
  const std::size_t pieces = kPageBlockMinimum / 64 + 70;
  const std::string filler(63, 'x');
  const std::string newText(64, 'n');
  const SweepCase row{"all, an output in pages nearly doubled",
                      Method::ReplaceAll,
                      0,
                      0,
                      Times(filler + "-", pieces),
                      "-",
                      newText,
                      0,
                      Text(Times(filler + newText, pieces)),
                      0,
                      false};
  ExpectSame(Call(row, {}), row.clean);
  const std::size_t commits = MethodCall().pageCommits;
  ASSERT_GE(commits, 2u);
  EXPECT_LT(commits, 10u) << "the pages are committed ahead, not a batch at a time";
  for (std::uint32_t k = 1; k <= commits; ++k) {
    for (const host::FailureRule& rule :
         {host::FailureRule{.commitNth = k}, host::FailureRule{.commitFromNth = k}}) {
      SCOPED_TRACE("page commit " + std::to_string(k) + (rule.commitNth != 0 ? " alone" : " on") +
                   " refused");
      const robust::Outcome outcome = Call(row, rule);
      if (k == 1 && rule.commitNth != 0) {
        // The first chunk's commit: retried with a smaller chunk.
        ExpectSame(outcome, row.clean);
      } else {
        EXPECT_TRUE(robust::IsOutOfMemory(row.method, outcome)) << "status " << outcome.status;
      }
      ExpectNothingLeft();
      EXPECT_EQ(robust::SettingsProbe(), robust::kSettingsAtRest);
    }
  }
}

TEST_F(AllocationFailureTest, BothScratchBuffersAreAskedForWhicheverIsRefused) {
  REQUIRE_ALLOCATION_WATCH();
  // Mode 5 asks for the second scratch buffer even when the first was
  // refused, and gives back the one it got.
  for (const SweepCase& row : kCases) {
    if (row.mode != 5) continue;
    const std::uint32_t first = robust::IsReplacement(row.method) ? 2 : 1;
    for (std::uint32_t k : {first, first + 1}) {
      SCOPED_TRACE(std::string(row.name) + ", request " + std::to_string(k) + " refused");
      Call(row, {.nth = k});
      const std::vector<std::size_t> sizes = RequestSizes(MethodCall());
      ASSERT_EQ(sizes.size(), first + 1);
      EXPECT_EQ(sizes[first - 1], row.pattern.size() + 1);
      EXPECT_EQ(sizes[first], row.pattern.size() + 1);
      ExpectNothingLeft();
    }
  }
}

}  // namespace
