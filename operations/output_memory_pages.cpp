// The output buffer's bytes. A heap that cannot grow a large block where it
// lies copies it (Windows' heaps), or remaps it to a new range once the next
// one is taken (glibc's mremap of a large chunk), so a buffer enlarged by a
// batch at a time would be moved again and again; a large block therefore
// lives in address space reserved with headroom, and growing it commits the
// next pages in place. A used-up reservation is replaced by one twice the
// new size, with one copy. Each obtain and each growth makes exactly one
// commit request of the size asked for (the whole block, or the range added
// to it), so it fails exactly when that memory cannot be had; a reservation
// that cannot be had with headroom falls back to less headroom, then to the
// exact size.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "operations/address_space.h"
#include "operations/output_memory.h"
#include "operations/output_memory_pages.h"

namespace {

std::size_t RoundUp(std::size_t size, std::size_t unit) {
  return size + (unit - size % unit) % unit;
}

// A page block of size bytes, committed, or null. The headroom is the
// block's own size, or, where the address space has no room for that (a
// 32-bit process), half as much and so on down to one unit, so that growth
// stays geometric as long as it can; then the exact size.
std::uint8_t* ObtainPages(std::size_t size, std::size_t* reserved) {
  for (std::size_t extra = size; extra >= kReservationUnit; extra /= 2) {
    if (size > SIZE_MAX - extra - kReservationUnit) continue;
    const std::size_t headroom = RoundUp(size + extra, kReservationUnit);
    std::uint8_t* base = ReserveAddressSpace(headroom);
    if (base == nullptr) continue;
    // The commit is the request: when it fails, so would the exact one.
    if (!CommitAddressSpace(base, size)) {
      ReleaseAddressSpace(base, headroom);
      return nullptr;
    }
    *reserved = headroom;
    return base;
  }
  std::uint8_t* base = ObtainCommittedAddressSpace(size);
  if (base != nullptr) *reserved = RoundUp(size, kPageSize);
  return base;
}

}  // namespace

std::uint8_t* ObtainOutputMemory(std::size_t size, std::size_t* reserved) {
  *reserved = 0;
  if (size < kPageBlockMinimum) return static_cast<std::uint8_t*>(std::malloc(size));
  return ObtainPages(size, reserved);
}

std::uint8_t* GrowOutputMemory(std::uint8_t* block, std::size_t oldSize, std::size_t newSize,
                               std::size_t* reserved) {
  if (*reserved == 0 && newSize < kPageBlockMinimum) {
    return static_cast<std::uint8_t*>(std::realloc(block, newSize));
  }
  if (newSize <= *reserved) {
    // Only the added range: pages of it that are committed already stay as
    // they are, and the call is still made, so that every growth is one
    // request that can fail.
    if (!CommitAddressSpace(block + oldSize, newSize - oldSize)) return nullptr;
    return block;
  }
  // A heap block that has become large, or a used-up reservation: move once
  // into a new reservation with headroom. The old block stays until the new
  // one holds its bytes, so a failure leaves it as it was.
  std::size_t movedReserved = 0;
  std::uint8_t* moved = ObtainPages(newSize, &movedReserved);
  if (moved == nullptr) return nullptr;
  std::memcpy(moved, block, oldSize);
  ReleaseOutputMemory(block, *reserved);
  *reserved = movedReserved;
  return moved;
}

void ReleaseOutputMemory(std::uint8_t* block, std::size_t reserved) {
  if (reserved == 0) {
    std::free(block);
  } else {
    ReleaseAddressSpace(block, reserved);
  }
}
