// Guarded host buffers: the byte after the block is unreadable, a freed
// block is unreadable although its mapping is kept for the next block of
// its size, and a block made from a kept mapping is readable and writable
// again with its guard still in place. Readability is asked of the kernel
// (a write from the address into a pipe fails with EFAULT), so that no
// probe faults.
#include <errno.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>

#include "host/address_sanitizer.h"
#include "host/guarded_memory.h"

namespace {

class Probe {
 public:
  Probe() { EXPECT_EQ(pipe(ends_), 0); }
  ~Probe() {
    close(ends_[0]);
    close(ends_[1]);
  }
  bool Readable(const void* address) {
    if (write(ends_[1], address, 1) == 1) {
      char byte = 0;
      EXPECT_EQ(read(ends_[0], &byte, 1), 1);
      return true;
    }
    EXPECT_EQ(errno, EFAULT);
    return false;
  }

 private:
  int ends_[2] = {-1, -1};
};

TEST(GuardedMemoryTest, FreedBlocksStayUnreadableAndKeptMappingsComeBackWhole) {
  Probe probe;
  constexpr std::size_t kSize = 100;
  host::GuardedBlock first = host::AllocateGuarded(kSize, true);
  auto* bytes = static_cast<char*>(first.data);
  std::memset(bytes, 'a', kSize);
  EXPECT_TRUE(probe.Readable(bytes));
  EXPECT_TRUE(probe.Readable(bytes + kSize - 1));
  EXPECT_FALSE(probe.Readable(bytes + kSize));
  void* mapping = first.mapping;
  host::FreeGuarded(&first);
  EXPECT_FALSE(probe.Readable(bytes));
  EXPECT_FALSE(probe.Readable(bytes + kSize - 1));

  // The same size again takes the kept mapping, whole.
  host::GuardedBlock second = host::AllocateGuarded(kSize, true);
  EXPECT_EQ(second.mapping, mapping);
  auto* again = static_cast<char*>(second.data);
  std::memset(again, 'b', kSize);
  EXPECT_EQ(again[kSize - 1], 'b');
  EXPECT_FALSE(probe.Readable(again + kSize));
  EXPECT_TRUE(probe.Readable(static_cast<char*>(second.mapping)));
  host::FreeGuarded(&second);
  EXPECT_FALSE(probe.Readable(again));
}

// Sealed with poison: a freed block's bytes are unaddressable instead of
// unreadable, the guard page stays unreadable, and the kept mapping comes
// back whole and addressable. Switching back gives the kept mappings up.
TEST(GuardedMemoryTest, PoisonSealsFreedBlocksAndKeepsTheGuard) {
#if defined(QOR_HOST_UNDER_ASAN)
  Probe probe;
  constexpr std::size_t kSize = 5000;  // two data pages
  ASSERT_TRUE(host::SealWithPoison(true));
  host::GuardedBlock first = host::AllocateGuarded(kSize, true);
  auto* bytes = static_cast<char*>(first.data);
  std::memset(bytes, 'a', kSize);
  EXPECT_FALSE(probe.Readable(bytes + kSize));
  void* mapping = first.mapping;
  host::FreeGuarded(&first);
  EXPECT_TRUE(__asan_address_is_poisoned(bytes));
  EXPECT_TRUE(__asan_address_is_poisoned(bytes + kSize - 1));
  EXPECT_TRUE(__asan_address_is_poisoned(mapping));

  host::GuardedBlock second = host::AllocateGuarded(kSize, true);
  EXPECT_EQ(second.mapping, mapping);
  const std::size_t dataBytes = 2 * host::PageSize();
  EXPECT_EQ(__asan_region_is_poisoned(second.mapping, dataBytes), nullptr);
  EXPECT_FALSE(probe.Readable(static_cast<char*>(second.mapping) + dataBytes));
  host::FreeGuarded(&second);
  EXPECT_TRUE(host::SealWithPoison(false));
  // Given up, unpoisoned: the address space holds no mark for whatever
  // takes it next.
  EXPECT_FALSE(__asan_address_is_poisoned(mapping));
#else
  EXPECT_FALSE(host::SealWithPoison(true));
#endif
}

}  // namespace
