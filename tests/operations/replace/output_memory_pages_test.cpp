// The output memory at its own edges: a block that grows in its
// reservation keeps its address, a used-up reservation moves once with the
// bytes intact, a refused growth leaves the block as it was, a reservation
// refused with headroom falls back to less, then to the exact size, and a
// heap block that grows large moves to pages. Requests are watched and
// refused through the seam linked into this executable, which shows page
// blocks as the heap's requests.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "host/allocation_watch.h"
#include "operations/output_buffer.h"
#include "operations/output_memory.h"
#include "operations/output_memory_pages.h"

namespace {

template <typename Work>
std::vector<host::AllocationEvent> Watched(const host::FailureRule& rule, Work work) {
  host::SetFailureRule(rule);
  host::BeginAllocationLog();
  host::EnterPlugin();
  work();
  host::LeavePlugin();
  host::SetFailureRule({});
  EXPECT_EQ(host::LiveBlockCount(), 0u) << "a block was left behind";
  EXPECT_EQ(host::ForeignFreeCount(), 0u);
  return host::AllocationLog();
}

std::uint8_t PatternByte(std::size_t i) {
  return static_cast<std::uint8_t>(i * 131 + i / 4096);
}
void Fill(std::uint8_t* block, std::size_t from, std::size_t to) {
  for (std::size_t i = from; i < to; ++i) block[i] = PatternByte(i);
}
// The offset of the first byte that differs from the pattern, or size.
std::size_t FirstDifference(const std::uint8_t* block, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i) {
    if (block[i] != PatternByte(i)) return i;
  }
  return size;
}

struct Growth {
  std::size_t size;       // bytes after the growth
  std::uint8_t* address;  // where the block lies then
  std::size_t reserved;   // its reservation
};

// Obtains `first` bytes and grows the block by `step` up to `last`, writing
// the pattern into every byte as it comes; records each state in *states,
// which has room for them all (so that recording asks for no memory).
void GrowInSteps(std::size_t first, std::size_t step, std::size_t last, std::vector<Growth>* states,
                 std::size_t* intactUpTo) {
  std::size_t reserved = 0;
  std::uint8_t* block = ObtainOutputMemory(first, &reserved);
  if (block == nullptr) return;
  Fill(block, 0, first);
  states->push_back({first, block, reserved});
  for (std::size_t size = first; size + step <= last; size += step) {
    std::uint8_t* grown = GrowOutputMemory(block, size, size + step, &reserved);
    if (grown == nullptr) break;
    block = grown;
    Fill(block, size, size + step);
    states->push_back({size + step, block, reserved});
  }
  *intactUpTo = FirstDifference(block, states->back().size);
  ReleaseOutputMemory(block, reserved);
}

std::vector<Growth> RoomFor(std::size_t count) {
  std::vector<Growth> states;
  states.reserve(count);
  return states;
}

TEST(OutputMemoryPages, UsedUpReservationMovesOnceWithTheBytesIntact) {
  // 64 KiB reserves 128 KiB; growing 1 KiB at a time to 200 KiB moves once,
  // at the step to 129 KiB, into a reservation of twice that.
  const std::size_t first = kPageBlockMinimum;
  std::size_t intact = 0;
  std::vector<Growth> states = RoomFor(200);
  const auto log = Watched({}, [&] { GrowInSteps(first, 1024, 200u << 10, &states, &intact); });
  ASSERT_FALSE(states.empty());
  ASSERT_EQ(states.back().size, 200u << 10);
  EXPECT_EQ(intact, states.back().size);
  EXPECT_EQ(states.front().reserved, 128u << 10);
  std::size_t moves = 0;
  for (std::size_t i = 1; i < states.size(); ++i) {
    if (states[i].address == states[i - 1].address) {
      EXPECT_EQ(states[i].reserved, states[i - 1].reserved);
      continue;
    }
    ++moves;
    EXPECT_EQ(states[i - 1].size, 128u << 10);
    EXPECT_EQ(states[i].reserved, 2 * states[i].size + 62 * 1024) << "258 KiB, in 64 KiB units";
  }
  EXPECT_EQ(moves, 1u);
  // One request per obtain and growth, each the block's new size, each a
  // resize of the block the last one gave: as the heap's realloc shows it.
  ASSERT_EQ(log.size(), states.size() + 1);
  EXPECT_EQ(log[0].kind, host::AllocationKind::Malloc);
  EXPECT_EQ(log[0].size, first);
  for (std::size_t i = 1; i < states.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(log[i].kind, host::AllocationKind::Realloc);
    EXPECT_EQ(log[i].size, states[i].size);
    EXPECT_EQ(log[i].block, log[i - 1].result);
    EXPECT_EQ(log[i].result, states[i].address);
  }
  EXPECT_EQ(log.back().kind, host::AllocationKind::Free);
}

TEST(OutputMemoryPages, HeapBlockGrownLargeMovesToPages) {
  std::size_t intact = 0;
  std::vector<Growth> states = RoomFor(8);
  const auto log = Watched({}, [&] {
    GrowInSteps(kPageBlockMinimum - 2048, 1024, kPageBlockMinimum + 4096, &states, &intact);
  });
  ASSERT_EQ(states.size(), 7u);
  EXPECT_EQ(intact, states.back().size);
  EXPECT_EQ(states[1].reserved, 0u) << "still below the switch: the heap";
  EXPECT_EQ(states[2].size, kPageBlockMinimum);
  EXPECT_EQ(states[2].reserved, 128u << 10);
  for (std::size_t i = 3; i < states.size(); ++i) EXPECT_EQ(states[i].address, states[2].address);
  ASSERT_EQ(log.size(), 8u);
  EXPECT_EQ(log[2].kind, host::AllocationKind::Realloc);
  EXPECT_EQ(log[2].block, states[1].address);
  EXPECT_EQ(log[2].result, states[2].address);
}

struct RefusedGrowthCase {
  const char* name;
  std::size_t size;     // obtained, in pages
  std::size_t newSize;  // refused
};

const RefusedGrowthCase kRefusedGrowthCases[] = {
    {"commit inside the reservation", 64u << 10, 65u << 10},
    {"commit of a whole new page", 68u << 10, 72u << 10},
    {"move out of a used-up reservation", 128u << 10, 129u << 10},
};

TEST(OutputMemoryPages, RefusedGrowthLeavesTheBlockAsItWas) {
  for (const RefusedGrowthCase& row : kRefusedGrowthCases) {
    SCOPED_TRACE(row.name);
    std::uint8_t* before = nullptr;
    std::uint8_t* grown = nullptr;
    std::size_t reservedBefore = 0;
    std::size_t reserved = 0;
    std::size_t intact = 0;
    const auto log = Watched({.nth = 2}, [&] {
      before = ObtainOutputMemory(row.size, &reserved);
      if (before == nullptr) return;
      Fill(before, 0, row.size);
      reservedBefore = reserved;
      grown = GrowOutputMemory(before, row.size, row.newSize, &reserved);
      intact = FirstDifference(before, row.size);
      Fill(before, 0, row.size);  // still writable
      ReleaseOutputMemory(before, reserved);
    });
    ASSERT_NE(before, nullptr);
    EXPECT_EQ(grown, nullptr);
    EXPECT_EQ(reserved, reservedBefore);
    EXPECT_EQ(intact, row.size);
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[1].kind, host::AllocationKind::Realloc);
    EXPECT_EQ(log[1].size, row.newSize);
    EXPECT_EQ(log[1].block, before);
    EXPECT_EQ(log[1].result, nullptr);
    EXPECT_EQ(log[2].kind, host::AllocationKind::Free);
    EXPECT_EQ(log[2].block, before);
  }
}

struct ShortAddressSpaceCase {
  const char* name;
  std::size_t reservationsAbove;  // larger reservations are refused
  std::size_t reserved;           // what the 400 KiB + 1 block gets
  std::size_t grownReserved;      // after growing by 4 KiB
};

const ShortAddressSpaceCase kShortAddressSpaceCases[] = {
    // in 64 KiB units: twice the size is 832 KiB, with half the headroom
    // 640 KiB, with a quarter 512 KiB
    {"full headroom", SIZE_MAX, 832u << 10, 832u << 10},
    {"half the headroom", 640u << 10, 640u << 10, 640u << 10},
    {"a quarter of the headroom", 600u << 10, 512u << 10, 512u << 10},
    // only the block's own pages: the next growth moves, again exactly
    {"exact size", (400u << 10) + 1, 404u << 10, 408u << 10},
};

TEST(OutputMemoryPages, ShortAddressSpaceGivesLessHeadroomThenTheExactSize) {
  const std::size_t size = (400u << 10) + 1;
  for (const ShortAddressSpaceCase& row : kShortAddressSpaceCases) {
    SCOPED_TRACE(row.name);
    std::size_t reserved = 0;
    std::size_t grownReserved = 0;
    std::uint8_t* block = nullptr;
    std::size_t intact = 0;
    const auto log = Watched({.reservationsAbove = row.reservationsAbove}, [&] {
      block = ObtainOutputMemory(size, &reserved);
      if (block == nullptr) return;
      Fill(block, 0, size);
      grownReserved = reserved;
      std::uint8_t* grown = GrowOutputMemory(block, size, size + 4096, &grownReserved);
      if (grown != nullptr) block = grown;
      intact = FirstDifference(block, size);
      ReleaseOutputMemory(block, grownReserved);
    });
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(reserved, row.reserved);
    EXPECT_EQ(grownReserved, row.grownReserved);
    EXPECT_EQ(intact, size);
    // One request each, whatever the reservations: the sizes asked for.
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].size, size);
    EXPECT_EQ(log[1].kind, host::AllocationKind::Realloc);
    EXPECT_EQ(log[1].size, size + 4096);
  }
}

TEST(OutputMemoryPages, PageBlocksAskForTheOutputBuffersSizes) {
  // The chunks tried for a source of 70000 bytes, d 1, every request
  // refused: the same sizes as on the heap.
  const std::vector<std::size_t> expected = {71025, 70513, 70257, 70129, 70065, 70033,
                                             70017, 70009, 70005, 70003, 70002};
  OutputBuffer output;
  const auto log = Watched({.all = true},
                           [&] { EXPECT_FALSE(ObtainOutputBuffer(&output, 70000, 1, 2, false)); });
  std::vector<std::size_t> sizes;
  for (const host::AllocationEvent& event : log) sizes.push_back(event.size);
  EXPECT_EQ(sizes, expected);
}

}  // namespace
