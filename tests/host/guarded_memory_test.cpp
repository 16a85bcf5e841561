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

}  // namespace
