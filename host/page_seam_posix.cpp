// Page calls translated into requests; see page_seam_posix.h. The plug-in
// makes one commit per request: an inaccessible anonymous mapping is a
// reservation, no request, refused only by the rule's reservation limit; a
// writable anonymous mapping obtains a block of its size; making the start of
// a reservation writable obtains a block of the range's size, and making a
// range further on writable grows the block to the range's end; unmapping a
// block frees it. Unmapping a reservation that was never made writable
// (after a refused commit) frees no block.
//
// Linux keeps no record of where a mapping began, so the reservations the
// plug-in makes are kept here, in a fixed table: these calls run inside the
// allocator's own seams and must not allocate.
#include "host/page_seam_posix.h"

#include <sys/mman.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "host/allocation_watch.h"

namespace host {
namespace {

struct Reservation {
  std::uint8_t* base;  // null: a free entry
  std::size_t size;
  bool committed;  // its start has been made writable
};

// The plug-in holds at most a few page blocks at a time (one per output
// buffer, two during a move).
Reservation gReservations[64];

Reservation* ReservationHolding(const void* address) {
  const auto* at = static_cast<const std::uint8_t*>(address);
  for (Reservation& entry : gReservations) {
    if (entry.base != nullptr && at >= entry.base && at < entry.base + entry.size) return &entry;
  }
  return nullptr;
}

void Remember(void* base, std::size_t size, bool committed) {
  for (Reservation& entry : gReservations) {
    if (entry.base == nullptr) {
      entry = {static_cast<std::uint8_t*>(base), size, committed};
      return;
    }
  }
  std::fputs("page seam: more reservations than the table holds\n", stderr);
  std::abort();
}

bool Writable(int protection) {
  return (protection & PROT_WRITE) != 0;
}

}  // namespace

void* WatchMmap(void* address, std::size_t size, int protection, int flags, int file, off_t offset,
                MmapFunction real) {
  auto call = [=] { return real(address, size, protection, flags, file, offset); };
  if (!InsidePlugin() || (flags & MAP_ANONYMOUS) == 0) return call();
  if (!Writable(protection)) {
    if (RefuseReservation(size)) {
      errno = ENOMEM;
      return MAP_FAILED;
    }
    void* base = call();
    if (base != MAP_FAILED) Remember(base, size, false);
    return base;
  }
  void* block = WatchRequest(AllocationKind::Malloc, size, nullptr, [&]() -> void* {
    void* base = call();
    return base == MAP_FAILED ? nullptr : base;
  });
  MarkPossibleMove();
  if (block == nullptr) {
    errno = ENOMEM;
    return MAP_FAILED;
  }
  Remember(block, size, true);
  return block;
}

int WatchMprotect(void* address, std::size_t size, int protection, MprotectFunction real) {
  auto call = [=] { return real(address, size, protection); };
  Reservation* reservation =
      InsidePlugin() && Writable(protection) ? ReservationHolding(address) : nullptr;
  if (reservation == nullptr) return call();
  auto* start = static_cast<std::uint8_t*>(address);
  void* given = nullptr;
  if (!reservation->committed && start == reservation->base) {
    given = WatchRequest(AllocationKind::Malloc, size, nullptr,
                         [&]() -> void* { return call() == 0 ? address : nullptr; });
    MarkPossibleMove();
    if (given != nullptr) reservation->committed = true;
  } else {
    const std::size_t grown = static_cast<std::size_t>(start - reservation->base) + size;
    // The block keeps its address: the request gives the block itself.
    given = WatchRequest(AllocationKind::Realloc, grown, reservation->base,
                         [&]() -> void* { return call() == 0 ? reservation->base : nullptr; });
  }
  if (given != nullptr) return 0;
  errno = ENOMEM;
  return -1;
}

int WatchMunmap(void* address, std::size_t size, MunmapFunction real) {
  auto call = [=] { return real(address, size); };
  Reservation* reservation = ReservationHolding(address);
  if (reservation == nullptr || reservation->base != address) return call();
  const bool committed = reservation->committed;
  *reservation = {};
  if (!committed || !InsidePlugin()) return call();
  int result = -1;
  WatchRelease(address, [&] { result = call(); });
  return result;
}

}  // namespace host
