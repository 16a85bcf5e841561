// The replacement's output buffer as the host's allocation log shows it: the
// sizes requested and resized to, in order; failures of each request, after
// which nothing is held; hosts whose REALBuildString misbehaves; and
// qor_Replace leaving the first-only flag behind whatever happened.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "operations/output_memory_pages.h"
#include "tests/support/host_fixture.h"

namespace {

using Sizes = std::vector<std::size_t>;

std::string Repeat(const std::string& piece, std::size_t times) {
  std::string text;
  for (std::size_t i = 0; i < times; ++i) text += piece;
  return text;
}

// count sizes from first, each step bytes more than the last.
Sizes Steps(std::size_t first, std::size_t step, std::size_t count) {
  Sizes sizes;
  for (std::size_t i = 0; i < count; ++i) sizes.push_back(first + i * step);
  return sizes;
}

// The number of growths of 1024 bytes that make room for extra bytes more
// than the first chunk's 1024.
std::size_t Batches(std::size_t extra) {
  return (extra + 1023) / 1024;
}

const std::string kNew1200(1200, 'n');
// Outputs past the switch to reserved pages: blocks in pages, grown by
// committing pages (each byte doubled), and a heap block that grows into
// pages (each byte tripled), at its 25th request, the first of the switch's
// size or more. Neither length is a whole number of batches.
const std::size_t kPageLength = kPageBlockMinimum + 4464;
const std::size_t kHeapToPageLength = kPageBlockMinimum - 25536;
const std::string kPageSource(kPageLength, '-');
const std::string kHeapToPageSource(kHeapToPageLength, '-');
const std::string kMode5Old = "A\x83\x61";        // a letter, then a letter as second byte
const std::string kMode5Source = "a\x83\x61xyz";  // one match at 0
const std::string kMode5Many = Repeat("a\x83\x61", 1025);

struct BufferCase {
  const char* name;
  std::string source;
  std::string oldText;
  std::string newText;
  bool firstOnly;
  host::FailureRule rule;
  Sizes requests;                     // malloc and realloc sizes, in order
  std::optional<std::string> result;  // nullopt: null result with status -108
  // The output in reserved pages: its requests are seen only where the
  // output memory's own are watched; its page calls commit ahead.
  bool pages = false;
};

host::FailureRule FailAll() {
  return {true, 0, 0, SIZE_MAX};
}
host::FailureRule FailNth(std::uint32_t n) {
  return {false, n, 0, SIZE_MAX};
}
host::FailureRule FailAbove(std::size_t size) {
  return {false, 0, 0, size};
}

const BufferCase kBufferCases[] = {
    // growth unit 1, three source bytes: the chunk halves down to 1
    {"every request refused",
     "x-y",
     "-",
     "--",
     false,
     FailAll(),
     {1028, 516, 260, 132, 68, 36, 20, 12, 8, 6, 5},
     std::nullopt},
    {"first only: one chunk of d, refused", "x-y", "-", "--", true, FailAll(), {5}, std::nullopt},
    {"fifth request, 68 bytes, succeeds",
     "x-y",
     "-",
     "--",
     false,
     FailAbove(68),
     {1028, 516, 260, 132, 68},
     "x--y"},
    {"growth unit 3 halves to 255",
     "a-b",
     "-",
     "----",
     false,
     FailAbove(259),
     {1027, 514, 259},
     "a----b"},
    {"srcLen 5: 1030 bytes", "a-b-c", "-", "--", false, {}, {1030}, "a--b--c"},
    {"srcLen 6, first only: 8 bytes", "ab-c-d", "-", "--", true, {}, {8}, "ab--c-d"},
    // no growth: one request of srcLen + 1, never resized
    {"equal lengths", "a,b,,c", ",", ";", false, {}, {7}, "a;b;;c"},
    {"empty new", "a,b,,c", ",", "", false, {}, {7}, "abc"},
    {"shorter new, first only", "a,b,,c", ",", "", true, {}, {7}, "ab,,c"},
    {"2000 replacements, never enlarged",
     std::string(2000, '-'),
     "-",
     "+",
     false,
     {},
     {2001},
     std::string(2000, '+')},
    {"the one request refused", "a,b", ",", ";", false, FailAll(), {4}, std::nullopt},
    // enlarged after every full batch
    {"srcLen 1025: 2050 then 3074",
     std::string(1025, '-'),
     "-",
     "--",
     false,
     {},
     {2050, 3074},
     std::string(2050, '-')},
    {"srcLen 1024: 2049, still enlarged to 3073",
     std::string(1024, '-'),
     "-",
     "--",
     false,
     {},
     {2049, 3073},
     std::string(2048, '-')},
    {"d 1199: enlarged after each replacement",
     "a#b#c#d",
     "#",
     kNew1200,
     false,
     {},
     {1207, 2406, 3605, 4804},
     "a" + kNew1200 + "b" + kNew1200 + "c" + kNew1200 + "d"},
    {"first only is never enlarged",
     std::string(1025, '-'),
     "-",
     "--",
     true,
     {},
     {1027},
     std::string(1026, '-')},
    {"Enlarge refused",
     std::string(1025, '-'),
     "-",
     "--",
     false,
     FailNth(2),
     {2050, 3074},
     std::nullopt},
    {"second Enlarge refused",
     "a#b#c#d",
     "#",
     kNew1200,
     false,
     FailNth(3),
     {1207, 2406, 3605},
     std::nullopt},
    // the same requests when the block lives in reserved pages
    {"page block grown a batch at a time",
     kPageSource,
     "-",
     "--",
     false,
     {},
     Steps(kPageLength + 1025, 1024, Batches(kPageLength)),
     std::string(2 * kPageLength, '-'),
     true},
    {"page block: a commit inside the reservation refused",
     kPageSource,
     "-",
     "--",
     false,
     FailNth(3),
     {kPageLength + 1025, kPageLength + 2049, kPageLength + 3073},
     std::nullopt,
     true},
    {"heap block moved into pages",
     kHeapToPageSource,
     "-",
     "---",
     false,
     {},
     Steps(kHeapToPageLength + 1025, 1024, Batches(2 * kHeapToPageLength)),
     std::string(3 * kHeapToPageLength, '-'),
     true},
    {"heap block: the move into pages refused", kHeapToPageSource, "-", "---", false, FailNth(25),
     Steps(kHeapToPageLength + 1025, 1024, 25), std::nullopt, true},
    // mode 5: the output buffer first, then the two scratch buffers
    {"mode 5", kMode5Source, kMode5Old, "#", false, {}, {7, 4, 4}, "#xyz"},
    {"mode 5: output buffer refused",
     kMode5Source,
     kMode5Old,
     "#",
     false,
     FailNth(1),
     {7},
     std::nullopt},
    {"mode 5: folded pattern refused, candidate still asked",
     kMode5Source,
     kMode5Old,
     "#",
     false,
     FailNth(2),
     {7, 4, 4},
     std::nullopt},
    {"mode 5: candidate refused",
     kMode5Source,
     kMode5Old,
     "#",
     false,
     FailNth(3),
     {7, 4, 4},
     std::nullopt},
    {"mode 5, enlarged",
     kMode5Many,
     kMode5Old,
     "b\x83\x61!",
     false,
     {},
     {4100, 4, 4, 5124},
     Repeat("b\x83\x61!", 1025)},
    {"mode 5: Enlarge refused",
     kMode5Many,
     kMode5Old,
     "b\x83\x61!",
     false,
     FailNth(4),
     {4100, 4, 4, 5124},
     std::nullopt},
};

using OutputBufferTest = HostTest;

TEST_F(OutputBufferTest, RequestSizesInOrder) {
  REQUIRE_ALLOCATION_WATCH();
  for (const BufferCase& row : kBufferCases) {
    SCOPED_TRACE(row.name);
    if (row.pages && !host::OutputMemoryWatched()) continue;
    HostString* source = S(row.source);
    HostString* oldString = S(row.oldText);
    HostString* newString = S(row.newText);
    host::SetFailureRule(row.rule);
    HostString* result = row.firstOnly ? host::Replace(source, oldString, newString)
                                       : host::ReplaceAll(source, oldString, newString);
    host::SetFailureRule({});
    const host::CallRecord call = host::LastCall();
    EXPECT_EQ(RequestSizes(call), row.requests);
    const std::string holds = "lock source, lock old, lock new";
    const std::string releases = "unlock source, unlock old, unlock new";
    const std::string trace =
        EventTrace(call, {{"source", source}, {"old", oldString}, {"new", newString}});
    if (row.result) {
      EXPECT_EQ(host::StrError(), 0);
      EXPECT_EQ(host::Bytes(result), *row.result);
      EXPECT_EQ(trace, holds + ", build, " + releases);
    } else {
      EXPECT_EQ(host::StrError(), -108);
      EXPECT_EQ(result, nullptr);
      EXPECT_EQ(trace, holds + ", " + releases);
    }
  }
}

TEST_F(OutputBufferTest, EnlargeResizesTheBlockItHasAndKeepsItsBytes) {
  REQUIRE_ALLOCATION_WATCH();
  // Source "a#b#c#d" with a new text of 1200 bytes: every batch is one
  // replacement, so the bytes written before each resize must survive it.
  HostString* result = host::ReplaceAll(S("a#b#c#d"), S("#"), S(kNew1200));
  EXPECT_EQ(host::Bytes(result), "a" + kNew1200 + "b" + kNew1200 + "c" + kNew1200 + "d");
  const std::vector<host::AllocationEvent>& log = host::LastCall().allocations;
  ASSERT_EQ(log.size(), 5u);
  EXPECT_EQ(log[0].kind, host::AllocationKind::Malloc);
  for (std::size_t i = 1; i < 4; ++i) {
    EXPECT_EQ(log[i].kind, host::AllocationKind::Realloc);
    EXPECT_EQ(log[i].block, log[i - 1].result) << "resize " << i;
  }
  EXPECT_EQ(log[4].kind, host::AllocationKind::Free);
  EXPECT_EQ(log[4].block, log[3].result);
}

TEST_F(OutputBufferTest, TheBytesBuiltAreTheOutputBufferReleasedAfterwards) {
  REQUIRE_ALLOCATION_WATCH();
  host::ReplaceAll(S("x-y"), S("-"), S("+"));
  const host::CallRecord& call = host::LastCall();
  ASSERT_EQ(call.allocations.size(), 2u);
  EXPECT_EQ(call.events[3].kind, host::StringEventKind::Build);
  EXPECT_EQ(call.events[3].address, static_cast<const char*>(call.allocations[0].result));
  EXPECT_EQ(call.events[3].bytes, "x+y");
}

struct BuildCase {
  const char* name;
  host::BuildBehaviour build;
  std::string source;
  std::string oldText;
  std::string newText;
  std::string built;  // the bytes the host is asked to build
  std::int32_t status;
  std::optional<std::string> result;  // the bytes of what the host gave; nullopt: null
};

const BuildCase kBuildCases[] = {
    // the replacement's output is checked against what the host built
    {"host builds nothing", host::BuildBehaviour::ReturnNull, "x-y", "-", "+", "x+y", -108,
     std::nullopt},
    {"host builds one byte more", host::BuildBehaviour::LengthPlusOne, "x-y", "-", "+", "x+y", -108,
     std::string("x+y\0", 4)},
    {"nothing built for an empty output is no failure", host::BuildBehaviour::ReturnNull, "-", "-",
     "", "", 0, std::nullopt},
    {"folded, no match, host builds nothing", host::BuildBehaviour::ReturnNull, "hello", "xyz", "q",
     "hello", -108, std::nullopt},
    // the copies of the source are not checked
    {"empty old: copy not checked", host::BuildBehaviour::LengthPlusOne, "a-b", "", "+", "a-b", 8,
     std::string("a-b\0", 4)},
    {"empty old: null copy not checked", host::BuildBehaviour::ReturnNull, "a-b", "", "+", "a-b", 8,
     std::nullopt},
    {"no raw occurrence: copy not checked", host::BuildBehaviour::LengthPlusOne, "hello", "!", "?",
     "hello", 0, std::string("hello\0", 6)},
    {"no raw occurrence: null copy not checked", host::BuildBehaviour::ReturnNull, "hello", "!",
     "?", "hello", 0, std::nullopt},
};

TEST_F(OutputBufferTest, BuiltStringsOfAnotherLength) {
  for (bool firstOnly : {false, true}) {
    for (const BuildCase& row : kBuildCases) {
      SCOPED_TRACE(std::string(row.name) + (firstOnly ? " (first only)" : " (all)"));
      host::State().build = row.build;
      HostString* result = firstOnly
                               ? host::Replace(S(row.source), S(row.oldText), S(row.newText))
                               : host::ReplaceAll(S(row.source), S(row.oldText), S(row.newText));
      host::State().build = host::BuildBehaviour::Normal;
      const host::CallRecord call = host::LastCall();
      EXPECT_EQ(host::StrError(), row.status);
      if (row.result) {
        ASSERT_NE(result, nullptr);
        EXPECT_EQ(host::Bytes(result), *row.result);
      } else {
        EXPECT_EQ(result, nullptr);
      }
      // What the host was asked to build is the right output all the same.
      ASSERT_EQ(call.events.size(), 7u);
      EXPECT_EQ(call.events[3].kind, host::StringEventKind::Build);
      EXPECT_EQ(call.events[3].bytes, row.built);
    }
  }
}

TEST_F(OutputBufferTest, HostWithoutBuildStringGivesNullAndOutOfMemory) {
  REQUIRE_FRESH_PLUGIN();
  host::State().rules.missing = {"REALBuildString"};
  EXPECT_EQ(host::ReplaceAll(S("x-y"), S("-"), S("+")), nullptr);
  EXPECT_EQ(host::StrError(), -108);
  // A copy of the source is not checked.
  EXPECT_EQ(host::ReplaceAll(S("x-y"), S(""), S("+")), nullptr);
  // The holds are still taken and released.
  EXPECT_EQ(host::LastCall().events.size(), 6u);
  EXPECT_EQ(host::StrError(), 8);
}

// However qor_Replace ends, qor_ReplaceAll afterwards replaces every match
// and sizes its buffer for whole batches.
struct FirstOnlyCase {
  const char* name;
  std::string source;
  std::string oldText;
  host::FailureRule rule;
  host::BuildBehaviour build;
  std::int32_t status;
  bool needsWatch;
};

const FirstOnlyCase kFirstOnlyCases[] = {
    {"normal end", "x-y-z", "-", {}, host::BuildBehaviour::Normal, 0, false},
    {"empty source", "", "-", {}, host::BuildBehaviour::Normal, 1, false},
    {"empty old", "x-y-z", "", {}, host::BuildBehaviour::Normal, 8, false},
    {"no raw occurrence", "xyz", "-", {}, host::BuildBehaviour::Normal, 0, false},
    {"output buffer refused", "x-y-z", "-", FailAll(), host::BuildBehaviour::Normal, -108, true},
    {"scratch buffer refused", kMode5Source, kMode5Old, FailNth(2), host::BuildBehaviour::Normal,
     -108, true},
    {"built string too long", "x-y-z", "-", {}, host::BuildBehaviour::LengthPlusOne, -108, false},
};

TEST_F(OutputBufferTest, ReplaceFirstOnlyIsClearedAfterEveryReplace) {
  for (const FirstOnlyCase& row : kFirstOnlyCases) {
    SCOPED_TRACE(row.name);
    if (row.needsWatch && host::AllocationSeam() == nullptr) continue;
    host::SetFailureRule(row.rule);
    host::State().build = row.build;
    host::Replace(S(row.source), S(row.oldText), S("--"));
    host::SetFailureRule({});
    host::State().build = host::BuildBehaviour::Normal;
    EXPECT_EQ(host::StrError(), row.status);

    EXPECT_EQ(host::Bytes(host::ReplaceAll(S("x-y-z"), S("-"), S("--"))), "x--y--z");
    if (host::AllocationSeam() != nullptr) {
      EXPECT_EQ(RequestSizes(host::LastCall()), Sizes{5 + 1024 + 1});
    }
  }
}

}  // namespace
