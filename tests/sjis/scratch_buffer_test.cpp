// The mode 5 scratch buffers as the heap sees them: two requests of m + 1
// bytes per scan, the one obtained released when the other is refused, no
// request for a size that does not fit, and no heap use at all by the
// searches. Linked with malloc, calloc, realloc and free wrapped.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "sjis/engine.h"
#include "tests/sjis/engine_test_support.h"
#include "tests/support/reference_model.h"

extern "C" {
void* __real_malloc(std::size_t size);
void* __real_calloc(std::size_t count, std::size_t size);
void* __real_realloc(void* block, std::size_t size);
void __real_free(void* block);
}

namespace {

constexpr std::uint8_t kFill = 0xA5;  // every byte of a block handed out
constexpr int kLogSize = 8;

// What the heap saw while watching. Fixed arrays: the hooks must not
// allocate. Only the test body writes the settings, only the hooks the log.
struct HeapLog {
  bool watching = false;
  unsigned refuseMask = 0;  // bit k set: refuse request k (from 0)
  int requests = 0;
  std::size_t sizes[kLogSize] = {};
  void* blocks[kLogSize] = {};  // null where refused
  int releases = 0;
  void* released[kLogSize] = {};
  int otherCalls = 0;  // calloc and realloc
};

HeapLog gHeap;

void Watch(unsigned refuseMask) {
  gHeap = HeapLog{};
  gHeap.refuseMask = refuseMask;
  gHeap.watching = true;
}

void StopWatching() {
  gHeap.watching = false;
}

}  // namespace

extern "C" void* __wrap_malloc(std::size_t size) {
  if (!gHeap.watching) return __real_malloc(size);
  const int index = gHeap.requests++;
  void* block = nullptr;
  if (index >= 32 || ((gHeap.refuseMask >> index) & 1u) == 0) {
    block = __real_malloc(size);
    if (block != nullptr) std::memset(block, kFill, size);
  }
  if (index < kLogSize) {
    gHeap.sizes[index] = size;
    gHeap.blocks[index] = block;
  }
  return block;
}

extern "C" void __wrap_free(void* block) {
  if (gHeap.watching && block != nullptr) {
    if (gHeap.releases < kLogSize) gHeap.released[gHeap.releases] = block;
    ++gHeap.releases;
  }
  __real_free(block);
}

extern "C" void* __wrap_calloc(std::size_t count, std::size_t size) {
  if (gHeap.watching) ++gHeap.otherCalls;
  return __real_calloc(count, size);
}

extern "C" void* __wrap_realloc(void* block, std::size_t size) {
  if (gHeap.watching) ++gHeap.otherCalls;
  return __real_realloc(block, size);
}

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
  unsigned refuseMask;
};

const RefuseCase kRefuseCases[] = {
    {"first refused", 1u},
    {"second refused", 2u},
    {"both refused", 3u},
};

TEST(ScratchBuffers, RefusedRequestReleasesTheOther) {
  const ExactCopy pattern(kPattern);
  const ExactCopy source(ManyHits());
  for (const RefuseCase& row : kRefuseCases) {
    SCOPED_TRACE(row.name);
    for (std::uint32_t& entry : SkipTable) entry = 7777;
    MatchCursor cursor;
    Watch(row.refuseMask);
    const bool opened =
        OpenMatchCursor(&cursor, source.data(), source.size(), pattern.data(), pattern.size(), 5);
    StopWatching();
    EXPECT_FALSE(opened);
    ASSERT_EQ(gHeap.requests, 2);
    EXPECT_EQ(gHeap.sizes[0], pattern.size() + 1u);
    EXPECT_EQ(gHeap.sizes[1], pattern.size() + 1u);
    std::vector<void*> obtained;
    for (int i = 0; i < 2; ++i) {
      if (gHeap.blocks[i] != nullptr) obtained.push_back(gHeap.blocks[i]);
    }
    EXPECT_EQ(std::vector<void*>(gHeap.released, gHeap.released + gHeap.releases), obtained);
    EXPECT_EQ(gHeap.otherCalls, 0);
    for (std::uint32_t entry : SkipTable) ASSERT_EQ(entry, 7777u);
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

  Watch(0);
  const bool opened = OpenMatchCursor(&cursor, source.data(), source.size(), pattern.data(), m, 5);
  const int requestsAtOpen = gHeap.requests;
  std::uint32_t match = 0;
  while (count < 64 && NextAcceptedMatch(&cursor, &match)) matches[count++] = match;
  const int requestsAfterScan = gHeap.requests;
  const int releasesBeforeClose = gHeap.releases;
  const bool lastBytesUntouched =
      opened && cursor.foldMask[m] == kFill && cursor.candidate[m] == kFill;
  if (opened) CloseMatchCursor(&cursor);
  StopWatching();

  ASSERT_TRUE(opened);
  EXPECT_EQ(std::vector<std::uint32_t>(matches, matches + count), expected);
  EXPECT_EQ(requestsAtOpen, 2);
  EXPECT_EQ(requestsAfterScan, 2);
  EXPECT_EQ(gHeap.sizes[0], m + 1u);
  EXPECT_EQ(gHeap.sizes[1], m + 1u);
  EXPECT_EQ(releasesBeforeClose, 0);
  EXPECT_TRUE(lastBytesUntouched);
  ASSERT_EQ(gHeap.releases, 2);
  EXPECT_EQ(gHeap.released[0], gHeap.blocks[0]);
  EXPECT_EQ(gHeap.released[1], gHeap.blocks[1]);
  EXPECT_EQ(gHeap.otherCalls, 0);
}

// m + 1 does not fit in 32 bits: both requests fail without reaching the
// heap, so no small buffer is ever given for a huge pattern. The pattern is
// not read on this path, so one byte stands in for it.
TEST(ScratchBuffers, SizeThatDoesNotFitIsRefused) {
  const ExactCopy pattern(std::string("a"));
  const ExactCopy source(std::string("a"));
  MatchCursor cursor;
  Watch(0);
  const bool opened =
      OpenMatchCursor(&cursor, source.data(), source.size(), pattern.data(), UINT32_MAX, 5);
  StopWatching();
  EXPECT_FALSE(opened);
  EXPECT_EQ(gHeap.requests, 0);
  EXPECT_EQ(gHeap.releases, 0);
}

// Modes 0..4 hold nothing, and the table builds and searches never allocate.
TEST(ScratchBuffers, OtherModesAndSearchesUseNoHeap) {
  const std::string sourceBytes = ManyHits();
  const ExactCopy pattern(kPattern);
  const ExactCopy source(sourceBytes);
  std::uint32_t found[5] = {};
  bool allOpened = true;
  Watch(0);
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
  BuildSkipTable(pattern.data(), pattern.size());
  const std::uint32_t exactAt =
      FindExact(source.data(), pattern.data(), source.size(), pattern.size());
  BuildFoldedSkipTable(pattern.data(), pattern.size());
  const std::uint32_t foldedAt =
      FindFolded(source.data(), pattern.data(), source.size(), pattern.size());
  StopWatching();

  EXPECT_TRUE(allOpened);
  EXPECT_EQ(gHeap.requests, 0);
  EXPECT_EQ(gHeap.releases, 0);
  EXPECT_EQ(gHeap.otherCalls, 0);
  for (MatchMode mode = 0; mode <= 4; ++mode) {
    EXPECT_EQ(found[mode], model::AcceptedMatches(sourceBytes, kPattern, mode).size())
        << "mode " << mode;
  }
  EXPECT_EQ(exactAt, NaiveFind(sourceBytes, kPattern, false));
  EXPECT_EQ(foldedAt, NaiveFind(sourceBytes, kPattern, true));
}

}  // namespace
