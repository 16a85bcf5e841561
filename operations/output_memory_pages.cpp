// The output buffer's bytes. A heap that cannot grow a large block where it
// lies copies it (Windows' heaps), or remaps it to a new range once the next
// one is taken (glibc's mremap of a large chunk), so a buffer enlarged by a
// batch at a time would be moved again and again; a large block therefore
// lives in address space reserved with headroom, and growing it commits the
// next pages in place. A used-up reservation is replaced by one twice the
// new size, with one copy; a reservation that cannot be had with headroom
// falls back to less headroom, then to the exact size.
//
// An obtain commits exactly the block's pages, so it fails exactly when its
// size cannot be had. A growth past the committed pages commits ahead: a
// quarter more than is committed (or up to the new size, when that is
// further), never past the reservation. A system call costs as much as
// growing the block by many batches (about 2 us under Wine), so a block that
// keeps growing makes about three commits each time it doubles and none for
// most growths. A commit the system refuses fails the growth that needed it,
// like any request that cannot be had; the block is then as it was.
#include <algorithm>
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
std::uint8_t* ObtainPages(std::size_t size, OutputPages* pages) {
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
    *pages = {headroom, RoundUp(size, kPageSize)};
    return base;
  }
  std::uint8_t* base = ObtainCommittedAddressSpace(size);
  if (base != nullptr) *pages = {RoundUp(size, kPageSize), RoundUp(size, kPageSize)};
  return base;
}

// Where the committed pages end after a growth to newSize past them: a
// quarter more than before, or the new size's pages when that is further,
// within the reservation.
std::size_t CommitAheadEnd(const OutputPages& pages, std::size_t newSize) {
  const std::size_t room = pages.reserved - pages.committed;
  const std::size_t ahead = std::min(room, RoundUp(pages.committed / 4, kPageSize));
  return std::max(pages.committed + ahead, RoundUp(newSize, kPageSize));
}

}  // namespace

std::uint8_t* ObtainOutputMemory(std::size_t size, OutputPages* pages) {
  *pages = {0, 0};
  if (size < kPageBlockMinimum) return static_cast<std::uint8_t*>(std::malloc(size));
  return ObtainPages(size, pages);
}

std::uint8_t* GrowOutputMemory(std::uint8_t* block, std::size_t oldSize, std::size_t newSize,
                               OutputPages* pages) {
  if (pages->reserved == 0 && newSize < kPageBlockMinimum) {
    return static_cast<std::uint8_t*>(std::realloc(block, newSize));
  }
  if (newSize <= pages->reserved) {
    if (newSize <= pages->committed) return block;
    const std::size_t end = CommitAheadEnd(*pages, newSize);
    if (!CommitAddressSpace(block + pages->committed, end - pages->committed)) return nullptr;
    pages->committed = end;
    return block;
  }
  // A heap block that has become large, or a used-up reservation: move once
  // into a new reservation with headroom. The old block stays until the new
  // one holds its bytes, so a failure leaves it as it was.
  OutputPages moved = {0, 0};
  std::uint8_t* movedBlock = ObtainPages(newSize, &moved);
  if (movedBlock == nullptr) return nullptr;
  std::memcpy(movedBlock, block, oldSize);
  ReleaseOutputMemory(block, pages->reserved);
  *pages = moved;
  return movedBlock;
}

void ReleaseOutputMemory(std::uint8_t* block, std::size_t reserved) {
  if (reserved == 0) {
    std::free(block);
  } else {
    ReleaseAddressSpace(block, reserved);
  }
}
