// The mode 5 scratch buffers as the heap sees them: two requests of m + 1
// bytes per scan, the one obtained released when the other is refused, no
// request for a size that does not fit, and no heap use at all by the
// searches. Watched through the host's link-time allocation seam.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "host/allocation_watch.h"
#include "reference/reference_model.h"
#include "sjis/engine.h"
#include "tests/sjis/engine_test_support.h"

namespace {

constexpr std::uint8_t kFill = 0xA5;  // every byte of a block handed out

// What the heap saw while watching, taken from the host's allocation log.
struct HeapLog {
  std::vector<std::size_t> sizes;  // malloc requests, in order
  std::vector<void*> blocks;       // what each gave, null where refused
  std::vector<void*> released;     // frees, in order
  int otherCalls = 0;              // calloc and realloc
  int requests() const { return static_cast<int>(sizes.size()); }
  int releases() const { return static_cast<int>(released.size()); }
};

// The engine is linked into this program, so "inside the plug-in" is the
// stretch between Watch and Seen; the host's seam does the counting, the
// refusing and the filling.
void Watch(const host::FailureRule& rule) {
  host::BeginAllocationLog();
  host::SetFailureRule(rule);
  host::SetFreshBlockFill(kFill);
  host::EnterPlugin();
}

// The events of one kind logged so far; allocates nothing, so it may be
// asked while watching.
int CountOf(host::AllocationKind kind) {
  int count = 0;
  for (const host::AllocationEvent& event : host::AllocationLog()) count += event.kind == kind;
  return count;
}

HeapLog Seen() {
  host::LeavePlugin();
  host::SetFreshBlockFill(-1);
  host::SetFailureRule({});
  HeapLog log;
  for (const host::AllocationEvent& event : host::AllocationLog()) {
    switch (event.kind) {
      case host::AllocationKind::Malloc:
        log.sizes.push_back(event.size);
        log.blocks.push_back(event.result);
        break;
      case host::AllocationKind::Free:
        log.released.push_back(event.block);
        break;
      case host::AllocationKind::Calloc:
      case host::AllocationKind::Realloc:
        ++log.otherCalls;
        break;
    }
  }
  return log;
}

}  // namespace

namespace {

// A mode 5 pattern and a source with many folded hits, half of them rejected.
const std::string kPattern = "a\x82\x61";
std::string ManyHits() {
  std::string source;
  for (int i = 0; i < 10; ++i) source += "A\x82\x61\x61\x82\x41\x81\x61";
  return source;
}

struct RefuseCase {
  const char* name;
  host::FailureRule rule;
};

const RefuseCase kRefuseCases[] = {
    {"first refused", {.nth = 1}},
    {"second refused", {.nth = 2}},
    {"both refused", {.fromNth = 1}},
};

TEST(ScratchBuffers, RefusedRequestReleasesTheOther) {
  const ExactCopy pattern(kPattern);
  const ExactCopy source(ManyHits());
  for (const RefuseCase& row : kRefuseCases) {
    SCOPED_TRACE(row.name);
    MatchCursor cursor;
    Watch(row.rule);
    const bool opened =
        OpenMatchCursor(&cursor, source.data(), source.size(), pattern.data(), pattern.size(), 5);
    const HeapLog heap = Seen();
    EXPECT_FALSE(opened);
    ASSERT_EQ(heap.requests(), 2);
    EXPECT_EQ(heap.sizes[0], pattern.size() + 1u);
    EXPECT_EQ(heap.sizes[1], pattern.size() + 1u);
    std::vector<void*> obtained;
    for (std::size_t i = 0; i < 2; ++i) {
      if (heap.blocks[i] != nullptr) obtained.push_back(heap.blocks[i]);
    }
    EXPECT_EQ(heap.released, obtained);
    EXPECT_EQ(heap.otherCalls, 0);
  }
}

// Obtained once per scan, however many hits; released at the close; the
// byte past the first m is never written.
TEST(ScratchBuffers, ObtainedOncePerScan) {
  const std::string sourceBytes = ManyHits();
  const std::vector<std::uint32_t> expected = model::AcceptedMatches(sourceBytes, kPattern, 5);
  const ExactCopy pattern(kPattern);
  const ExactCopy source(sourceBytes);
  const std::uint32_t m = pattern.size();
  std::uint32_t matches[64];
  std::size_t count = 0;
  MatchCursor cursor;

  Watch({});
  const bool opened = OpenMatchCursor(&cursor, source.data(), source.size(), pattern.data(), m, 5);
  const int requestsAtOpen = CountOf(host::AllocationKind::Malloc);
  std::uint32_t match = 0;
  while (count < 64 && NextAcceptedMatch(&cursor, &match)) matches[count++] = match;
  const int requestsAfterScan = CountOf(host::AllocationKind::Malloc);
  const int releasesBeforeClose = CountOf(host::AllocationKind::Free);
  const bool lastBytesUntouched =
      opened && cursor.foldMask[m] == kFill && cursor.candidate[m] == kFill;
  if (opened) CloseMatchCursor(&cursor);
  const HeapLog heap = Seen();

  ASSERT_TRUE(opened);
  EXPECT_EQ(std::vector<std::uint32_t>(matches, matches + count), expected);
  EXPECT_EQ(requestsAtOpen, 2);
  EXPECT_EQ(requestsAfterScan, 2);
  ASSERT_EQ(heap.requests(), 2);
  EXPECT_EQ(heap.sizes[0], m + 1u);
  EXPECT_EQ(heap.sizes[1], m + 1u);
  EXPECT_EQ(releasesBeforeClose, 0);
  EXPECT_TRUE(lastBytesUntouched);
  ASSERT_EQ(heap.releases(), 2);
  EXPECT_EQ(heap.released[0], heap.blocks[0]);
  EXPECT_EQ(heap.released[1], heap.blocks[1]);
  EXPECT_EQ(heap.otherCalls, 0);
}

// m + 1 does not fit in 32 bits: both requests fail without reaching the
// heap, so no small buffer is ever given for a huge pattern. The pattern is
// not read on this path, so one byte stands in for it.
TEST(ScratchBuffers, SizeThatDoesNotFitIsRefused) {
  const ExactCopy pattern(std::string("a"));
  const ExactCopy source(std::string("a"));
  MatchCursor cursor;
  Watch({});
  const bool opened =
      OpenMatchCursor(&cursor, source.data(), source.size(), pattern.data(), UINT32_MAX, 5);
  const HeapLog heap = Seen();
  EXPECT_FALSE(opened);
  EXPECT_EQ(heap.requests(), 0);
  EXPECT_EQ(heap.releases(), 0);
  EXPECT_EQ(heap.otherCalls, 0);
}

// Modes 0..4 hold nothing, and the table builds and searches never allocate.
TEST(ScratchBuffers, OtherModesAndSearchesUseNoHeap) {
  const std::string sourceBytes = ManyHits();
  const ExactCopy pattern(kPattern);
  const ExactCopy source(sourceBytes);
  std::uint32_t found[5] = {};
  bool allOpened = true;
  Watch({});
  for (MatchMode mode = 0; mode <= 4; ++mode) {
    MatchCursor cursor;
    if (!OpenMatchCursor(&cursor, source.data(), source.size(), pattern.data(), pattern.size(),
                         mode)) {
      allOpened = false;
      continue;
    }
    std::uint32_t match = 0;
    while (NextAcceptedMatch(&cursor, &match)) ++found[mode];
    CloseMatchCursor(&cursor);
  }
  SkipTable table;
  BuildSkipTable(&table, pattern.data(), pattern.size());
  const std::uint32_t exactAt =
      FindExact(&table, source.data(), pattern.data(), source.size(), pattern.size());
  BuildFoldedSkipTable(&table, pattern.data(), pattern.size());
  const std::uint32_t foldedAt =
      FindFolded(&table, source.data(), pattern.data(), source.size(), pattern.size());
  const HeapLog heap = Seen();

  EXPECT_TRUE(allOpened);
  EXPECT_EQ(heap.requests(), 0);
  EXPECT_EQ(heap.releases(), 0);
  EXPECT_EQ(heap.otherCalls, 0);
  for (MatchMode mode = 0; mode <= 4; ++mode) {
    EXPECT_EQ(found[mode], model::AcceptedMatches(sourceBytes, kPattern, mode).size())
        << "mode " << mode;
  }
  EXPECT_EQ(exactAt, NaiveFind(sourceBytes, kPattern, false));
  EXPECT_EQ(foldedAt, NaiveFind(sourceBytes, kPattern, true));
}

}  // namespace
