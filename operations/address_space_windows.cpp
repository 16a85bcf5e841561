// The page calls on Windows: VirtualAlloc reserves and commits, and
// VirtualFree releases a whole reservation by its start.
#include <windows.h>

#include "operations/address_space.h"

std::uint8_t* ReserveAddressSpace(std::size_t size) {
  return static_cast<std::uint8_t*>(VirtualAlloc(nullptr, size, MEM_RESERVE, PAGE_NOACCESS));
}

bool CommitAddressSpace(std::uint8_t* at, std::size_t size) {
  return VirtualAlloc(at, size, MEM_COMMIT, PAGE_READWRITE) != nullptr;
}

std::uint8_t* ObtainCommittedAddressSpace(std::size_t size) {
  return static_cast<std::uint8_t*>(
      VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
}

void ReleaseAddressSpace(std::uint8_t* base, std::size_t /*reserved*/) {
  VirtualFree(base, 0, MEM_RELEASE);
}
