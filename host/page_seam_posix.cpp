// Page calls translated into requests; see page_seam_posix.h. Where the
// output memory's own requests are watched (the library linked in), its page
// calls are that request's workings: each commit is only numbered and may be
// refused (CommitRefused), and nothing is logged. Where only the page calls
// are seen (the library loaded from its file), they stand for the requests:
// an inaccessible anonymous mapping is a reservation, no request, refused
// only by the rule's reservation limit; a writable anonymous mapping obtains
// a block of its size; making the start of a reservation writable obtains a
// block of the range's size, and making a range further on writable grows
// the block to the range's end; unmapping a block frees it. Unmapping a
// reservation that was never made writable (after a refused commit) frees no
// block. Either way every commit is numbered as one, and every reservation
// is counted until it is given back.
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
    if (base != MAP_FAILED) {
      Remember(base, size, false);
      CountReservation(1);
    }
    return base;
  }
  auto commit = [&]() -> void* {
    if (CommitRefused()) return nullptr;
    void* base = call();
    return base == MAP_FAILED ? nullptr : base;
  };
  void* block = nullptr;
  if (InsideOutputMemory()) {
    block = commit();
  } else {
    block = WatchRequest(AllocationKind::Malloc, size, nullptr, commit);
    MarkPossibleMove();
  }
  if (block == nullptr) {
    errno = ENOMEM;
    return MAP_FAILED;
  }
  Remember(block, size, true);
  CountReservation(1);
  return block;
}

int WatchMprotect(void* address, std::size_t size, int protection, MprotectFunction real) {
  auto call = [=] { return real(address, size, protection); };
  Reservation* reservation =
      InsidePlugin() && Writable(protection) ? ReservationHolding(address) : nullptr;
  if (reservation == nullptr) return call();
  auto* start = static_cast<std::uint8_t*>(address);
  // The block keeps its address: a commit gives the block itself.
  auto commit = [&]() -> void* {
    return !CommitRefused() && call() == 0 ? reservation->base : nullptr;
  };
  void* given = nullptr;
  if (InsideOutputMemory()) {
    given = commit();
  } else if (!reservation->committed && start == reservation->base) {
    given = WatchRequest(AllocationKind::Malloc, size, nullptr, commit);
    MarkPossibleMove();
  } else {
    const std::size_t grown = static_cast<std::size_t>(start - reservation->base) + size;
    given = WatchRequest(AllocationKind::Realloc, grown, reservation->base, commit);
  }
  if (given != nullptr && start == reservation->base) reservation->committed = true;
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
  CountReservation(-1);
  if (!committed || !InsidePlugin() || InsideOutputMemory()) return call();
  int result = -1;
  WatchRelease(address, [&] { result = call(); });
  return result;
}

}  // namespace host
