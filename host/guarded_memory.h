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

// Under AddressSanitizer, a guarded mapping kept after its block is freed can
// be sealed by marking its bytes unaddressable (poisoned) in place of a
// protection change each way, two system calls a string that the fuzz targets
// pay on every input; any read or write of a freed block by instrumented code
// still reports at once, and the page after each block stays unreadable
// either way. Mappings kept until then are given back. False, and nothing
// changed, without AddressSanitizer.
bool SealWithPoison(bool on);

}  // namespace host
