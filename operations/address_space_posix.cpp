// The page calls on Linux: an inaccessible anonymous mapping reserves, and
// mprotect makes a range of it readable and writable. A private mapping is
// charged against the system's memory only when it becomes writable, so the
// commit is the call that can fail for want of memory.
#include <sys/mman.h>

#include <cstdint>

#include "operations/address_space.h"
#include "operations/output_memory_pages.h"

std::uint8_t* ReserveAddressSpace(std::size_t size) {
  void* base = mmap(nullptr, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (base == MAP_FAILED) return nullptr;
  // A fresh block's first write of each 4 KiB page is a fault that costs
  // about as much as the replacement's own work per byte; in 2 MiB pages
  // (where the system grants them) a large output faults a tenth as often.
  // Advice only: a refusal changes nothing.
  madvise(base, size, MADV_HUGEPAGE);
  return static_cast<std::uint8_t*>(base);
}

bool CommitAddressSpace(std::uint8_t* at, std::size_t size) {
  // mprotect takes a page-aligned start; the end may lie inside a page.
  const std::size_t intoPage = reinterpret_cast<std::uintptr_t>(at) % kPageSize;
  return mprotect(at - intoPage, size + intoPage, PROT_READ | PROT_WRITE) == 0;
}

std::uint8_t* ObtainCommittedAddressSpace(std::size_t size) {
  void* base = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return base == MAP_FAILED ? nullptr : static_cast<std::uint8_t*>(base);
}

void ReleaseAddressSpace(std::uint8_t* base, std::size_t reserved) {
  munmap(base, reserved);
}
