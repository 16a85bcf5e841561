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
#include "tests/support/heap_watch.h"

namespace {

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
  OutputPages pages = {0, 0};
  std::uint8_t* block = ObtainOutputMemory(first, &pages);
  if (block == nullptr) return;
  Fill(block, 0, first);
  states->push_back({first, block, pages.reserved});
  for (std::size_t size = first; size + step <= last; size += step) {
    std::uint8_t* grown = GrowOutputMemory(block, size, size + step, &pages);
    if (grown == nullptr) break;
    block = grown;
    Fill(block, size, size + step);
    states->push_back({size + step, block, pages.reserved});
  }
  *intactUpTo = FirstDifference(block, states->back().size);
  ReleaseOutputMemory(block, pages.reserved);
}

std::size_t RoundUp(std::size_t size, std::size_t unit) {
  return size + (unit - size % unit) % unit;
}

std::vector<Growth> RoomFor(std::size_t count) {
  std::vector<Growth> states;
  states.reserve(count);
  return states;
}

TEST(OutputMemoryPages, UsedUpReservationMovesOnceWithTheBytesIntact) {
  // The switch's size reserves twice that; growing a 64th of it at a time to
  // 200 64ths moves once, at the step past 128 64ths, into a reservation of
  // twice the new size (with 64 KiB, 258 KiB rounded up to 320 KiB).
  const std::size_t first = kPageBlockMinimum;
  const std::size_t step = kPageBlockMinimum / 64;
  std::size_t intact = 0;
  std::vector<Growth> states = RoomFor(200);
  const auto log = Watched({}, [&] { GrowInSteps(first, step, 200 * step, &states, &intact); });
  ASSERT_FALSE(states.empty());
  ASSERT_EQ(states.back().size, 200 * step);
  EXPECT_EQ(intact, states.back().size);
  EXPECT_EQ(states.front().reserved, 2 * kPageBlockMinimum);
  std::size_t moves = 0;
  for (std::size_t i = 1; i < states.size(); ++i) {
    if (states[i].address == states[i - 1].address) {
      EXPECT_EQ(states[i].reserved, states[i - 1].reserved);
      continue;
    }
    ++moves;
    EXPECT_EQ(states[i - 1].size, 2 * kPageBlockMinimum);
    EXPECT_EQ(states[i].reserved, RoundUp(2 * states[i].size, kReservationUnit));
  }
  EXPECT_EQ(moves, 1u);
  // Pages committed ahead: a few commits for 200 growths to three times the
  // size, two reservations.
  EXPECT_LE(host::PageCommitCount(), 10u);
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
  EXPECT_EQ(states[2].reserved, 2 * kPageBlockMinimum);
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
  host::FailureRule rule;
};

// The growth refused as a request, and its commit ahead refused by the
// system beneath it.
const RefusedGrowthCase kRefusedGrowthCases[] = {
    {"commit inside the reservation", kPageBlockMinimum, kPageBlockMinimum + 1024, {.nth = 2}},
    {"commit of a whole new page", kPageBlockMinimum + 4096, kPageBlockMinimum + 8192, {.nth = 2}},
    {"move out of a used-up reservation",
     2 * kPageBlockMinimum,
     2 * kPageBlockMinimum + 1024,
     {.nth = 2}},
    {"commit ahead refused by the system",
     kPageBlockMinimum,
     kPageBlockMinimum + 1024,
     {.commitNth = 2}},
    {"commit ahead of a whole new page refused by the system",
     kPageBlockMinimum + 4096,
     kPageBlockMinimum + 8192,
     {.commitNth = 2}},
};

TEST(OutputMemoryPages, RefusedGrowthLeavesTheBlockAsItWas) {
  for (const RefusedGrowthCase& row : kRefusedGrowthCases) {
    SCOPED_TRACE(row.name);
    std::uint8_t* before = nullptr;
    std::uint8_t* grown = nullptr;
    OutputPages pagesBefore = {0, 0};
    OutputPages pages = {0, 0};
    std::size_t intact = 0;
    const auto log = Watched(row.rule, [&] {
      before = ObtainOutputMemory(row.size, &pages);
      if (before == nullptr) return;
      Fill(before, 0, row.size);
      pagesBefore = pages;
      grown = GrowOutputMemory(before, row.size, row.newSize, &pages);
      intact = FirstDifference(before, row.size);
      Fill(before, 0, row.size);  // still writable
      ReleaseOutputMemory(before, pages.reserved);
    });
    ASSERT_NE(before, nullptr);
    EXPECT_EQ(grown, nullptr);
    EXPECT_EQ(pages.reserved, pagesBefore.reserved);
    EXPECT_EQ(pages.committed, pagesBefore.committed);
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
  std::size_t reserved;           // what the block gets
  std::size_t grownReserved;      // after growing by 4 KiB
};

// A page block 336 KiB past the switch, and 1 byte (400 KiB + 1 with the
// switch at 64 KiB): large enough for a headroom of a quarter of it to be
// whole 64 KiB units.
constexpr std::size_t kShortSpaceSize = kPageBlockMinimum + (336u << 10) + 1;

// With 400 KiB + 1, in 64 KiB units: twice the size is 832 KiB, with half
// the headroom 640 KiB, with a quarter 512 KiB; the limits fall between.
const std::size_t kFull = RoundUp(2 * kShortSpaceSize, kReservationUnit);
const std::size_t kHalf = RoundUp(kShortSpaceSize + kShortSpaceSize / 2, kReservationUnit);
const std::size_t kQuarter = RoundUp(kShortSpaceSize + kShortSpaceSize / 4, kReservationUnit);

const ShortAddressSpaceCase kShortAddressSpaceCases[] = {
    {"full headroom", SIZE_MAX, kFull, kFull},
    {"half the headroom", kHalf, kHalf, kHalf},
    {"a quarter of the headroom", kHalf - 1, kQuarter, kQuarter},
    // only the block's own pages: the next growth moves, again exactly
    {"exact size", kShortSpaceSize, RoundUp(kShortSpaceSize, kPageSize),
     RoundUp(kShortSpaceSize + 4096, kPageSize)},
};

TEST(OutputMemoryPages, ShortAddressSpaceGivesLessHeadroomThenTheExactSize) {
  const std::size_t size = kShortSpaceSize;
  for (const ShortAddressSpaceCase& row : kShortAddressSpaceCases) {
    SCOPED_TRACE(row.name);
    std::size_t reserved = 0;
    std::size_t grownReserved = 0;
    std::uint8_t* block = nullptr;
    std::size_t intact = 0;
    const auto log = Watched({.reservationsAbove = row.reservationsAbove}, [&] {
      OutputPages pages = {0, 0};
      block = ObtainOutputMemory(size, &pages);
      if (block == nullptr) return;
      Fill(block, 0, size);
      reserved = pages.reserved;
      std::uint8_t* grown = GrowOutputMemory(block, size, size + 4096, &pages);
      if (grown != nullptr) block = grown;
      grownReserved = pages.reserved;
      intact = FirstDifference(block, size);
      ReleaseOutputMemory(block, pages.reserved);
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
  // The chunks tried for a source past the switch, d 1, every request
  // refused: the same sizes as on the heap, the source and 1025, 513, 257
  // and so on down to 2 bytes more.
  const std::size_t source = kPageBlockMinimum + 4464;
  std::vector<std::size_t> expected;
  for (std::size_t room = 1024; room >= 1; room /= 2) expected.push_back(source + room + 1);
  OutputBuffer output;
  const auto log = Watched({.all = true},
                           [&] { EXPECT_FALSE(ObtainOutputBuffer(&output, source, 1, 2, false)); });
  std::vector<std::size_t> sizes;
  for (const host::AllocationEvent& event : log) sizes.push_back(event.size);
  EXPECT_EQ(sizes, expected);
}

}  // namespace
