// Memory for host string buffers, optionally placed so that the block's last
// byte is followed by an unreadable page: a read past the end faults at once.
#pragma once

#include <cstddef>

namespace host {

struct GuardedBlock {
  void* data = nullptr;     // size usable bytes
  void* mapping = nullptr;  // the whole reservation when guarded, else null
  std::size_t mappingSize = 0;
};

// The size of a memory page on this system.
std::size_t PageSize();

// Aborts when the memory cannot be had: the host has no way to go on.
GuardedBlock AllocateGuarded(std::size_t size, bool guard);
void FreeGuarded(GuardedBlock* block);

}  // namespace host
