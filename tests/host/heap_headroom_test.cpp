// Heap blocks that grow where they lie (GrowHeapBlocksInPlace): the requests
// and their log are the ordinary heap's, refusals included; a block moves
// on its first growth and past its room and nowhere else; its bytes are
// kept, and every byte past its size is unaddressable.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/address_sanitizer.h"
#include "host/allocation_watch.h"

namespace {

#if defined(QOR_HOST_UNDER_ASAN)

struct Step {
  std::size_t size;  // 0: free
  bool moves;        // with room: the block is given a new address
};

// 24 bytes, then growths and shrinks: the first growth moves (room 96),
// up to the room it stays, one byte past it moves again (room 384), and so on.
const Step kSteps[] = {{24, false}, {40, true},   {96, false}, {97, true},
                       {60, false}, {384, false}, {385, true}, {0, false}};

struct Seen {
  host::AllocationKind kind;
  std::size_t size;
  bool obtained;
  bool operator==(const Seen&) const = default;
};

std::vector<Seen> Summary(const std::vector<host::AllocationEvent>& log) {
  std::vector<Seen> seen;
  for (const host::AllocationEvent& e : log) seen.push_back({e.kind, e.size, e.result != nullptr});
  return seen;
}

// Runs the steps as the plug-in, each block filled with its own byte and
// checked after the next step, and which bytes are addressable; with room
// and nothing refused, also where it lies.
std::vector<Seen> RunSteps(const host::FailureRule& rule, bool room, bool checkMoves) {
  EXPECT_TRUE(host::GrowHeapBlocksInPlace(room));
  host::SetFailureRule(rule);
  host::BeginAllocationLog();
  host::EnterPlugin();
  char* block = nullptr;
  std::size_t size = 0;
  for (const Step& step : kSteps) {
    SCOPED_TRACE(step.size);
    if (step.size == 0) {
      std::free(block);
      break;
    }
    char* next = static_cast<char*>(block == nullptr ? std::malloc(step.size)
                                                     : std::realloc(block, step.size));
    if (next == nullptr) continue;  // refused: the block is as it was
    const std::size_t kept = std::min(size, step.size);
    EXPECT_EQ(std::string(next, kept), std::string(kept, static_cast<char>(size)))
        << "the bytes were not kept";
    if (room && checkMoves && block != nullptr) {
      EXPECT_EQ(next != block, step.moves);
    }
    block = next;
    size = step.size;
    std::memset(block, static_cast<char>(size), size);
    EXPECT_FALSE(__asan_region_is_poisoned(block, size));
    EXPECT_TRUE(__asan_address_is_poisoned(block + size));
  }
  host::LeavePlugin();
  host::SetFailureRule({});
  EXPECT_EQ(host::LiveBlockCount(), 0u);
  EXPECT_TRUE(host::GrowHeapBlocksInPlace(false));
  return Summary(host::AllocationLog());
}

TEST(HeapHeadroomTest, RequestsAndLogAreTheOrdinaryHeaps) {
  const struct {
    const char* name;
    host::FailureRule rule;
  } kRules[] = {
      {"none refused", {}},
      {"the first growth refused", {.nth = 2}},
      {"a growth within the room refused", {.nth = 3}},
      {"a move past the room refused", {.nth = 4}},
      {"every growth from the fifth refused", {.fromNth = 5}},
  };
  for (const auto& row : kRules) {
    SCOPED_TRACE(row.name);
    const bool checkMoves = row.rule.nth == 0 && row.rule.fromNth == 0;
    const std::vector<Seen> plain = RunSteps(row.rule, false, false);
    EXPECT_EQ(RunSteps(row.rule, true, checkMoves), plain);
  }
}

TEST(HeapHeadroomTest, OnlyThePluginsBlocksGetRoom) {
  ASSERT_TRUE(host::GrowHeapBlocksInPlace(true));
  char* own = static_cast<char*>(std::malloc(24));
  char* grown = static_cast<char*>(std::realloc(own, 40));
  ASSERT_NE(grown, nullptr);
  EXPECT_TRUE(__asan_address_is_poisoned(grown + 40));
  char* again = static_cast<char*>(std::realloc(grown, 44));
  ASSERT_NE(again, nullptr);
  // ASan's own realloc: a new block of the exact size every time.
  EXPECT_NE(again, grown);
  std::free(again);
  EXPECT_TRUE(host::GrowHeapBlocksInPlace(false));
}

#else

TEST(HeapHeadroomTest, RefusedWithoutTheSanitizer) {
  EXPECT_FALSE(host::GrowHeapBlocksInPlace(true));
}

#endif

}  // namespace
