// Page calls translated into requests; see page_seam_windows.h. Where the
// output memory's own requests are watched (the library linked in), its page
// calls are that request's workings: each commit is only numbered and may be
// refused (CommitRefused), and nothing is logged. Where only the page calls
// are seen (the library loaded from its file), they stand for the requests:
// a commit at the start of a block not yet committed (or a
// reserve-and-commit in one) obtains a block of its size, a commit further
// on grows the block to the commit's end, and releasing a committed block
// frees it. Reserving address space alone is no request; it is refused only
// by the rule's reservation limit. Releasing a reservation that was never
// committed (after a refused commit) frees no block. Either way every commit
// is numbered as one, and every reservation is counted until it is given
// back.
#include "host/page_seam_windows.h"

#include <windows.h>

#include <cstdint>

#include "host/allocation_watch.h"
#include "host/import_table_windows.h"

namespace host {
namespace {

using VirtualAllocFunction = LPVOID(WINAPI*)(LPVOID, SIZE_T, DWORD, DWORD);
using VirtualFreeFunction = BOOL(WINAPI*)(LPVOID, SIZE_T, DWORD);

VirtualAllocFunction gRealVirtualAlloc = nullptr;
VirtualFreeFunction gRealVirtualFree = nullptr;

// The start of the reservation that holds address, and whether its first
// page is committed.
struct Region {
  std::uint8_t* base;
  bool committed;
};

Region RegionOf(void* address) {
  MEMORY_BASIC_INFORMATION info{};
  if (VirtualQuery(address, &info, sizeof info) == 0) return {nullptr, false};
  MEMORY_BASIC_INFORMATION first{};
  if (VirtualQuery(info.AllocationBase, &first, sizeof first) == 0) return {nullptr, false};
  return {static_cast<std::uint8_t*>(info.AllocationBase), first.State == MEM_COMMIT};
}

LPVOID WINAPI HookVirtualAlloc(LPVOID address, SIZE_T size, DWORD type, DWORD protect) {
  auto real = [=] { return gRealVirtualAlloc(address, size, type, protect); };
  if (!InsidePlugin()) return real();
  if ((type & MEM_COMMIT) == 0) {
    if (RefuseReservation(size)) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return nullptr;
    }
    LPVOID base = real();
    if (base != nullptr) CountReservation(1);
    return base;
  }
  auto commit = [&]() -> LPVOID { return CommitRefused() ? nullptr : real(); };
  LPVOID given = nullptr;
  const Region region = address != nullptr ? RegionOf(address) : Region{nullptr, false};
  auto* start = static_cast<std::uint8_t*>(address);
  if (InsideOutputMemory()) {
    given = commit();
  } else if (address == nullptr || (start == region.base && !region.committed)) {
    given = WatchRequest(AllocationKind::Malloc, size, nullptr, commit);
    MarkPossibleMove();
  } else {
    const std::size_t grown = static_cast<std::size_t>(start - region.base) + size;
    // The block keeps its address: the request gives the block itself.
    void* block = WatchRequest(AllocationKind::Realloc, grown, region.base, [&]() -> void* {
      return commit() != nullptr ? region.base : nullptr;
    });
    given = block != nullptr ? address : nullptr;
  }
  if (given == nullptr) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  } else if (address == nullptr) {
    CountReservation(1);
  }
  return given;
}

BOOL WINAPI HookVirtualFree(LPVOID address, SIZE_T size, DWORD type) {
  auto real = [=] { return gRealVirtualFree(address, size, type); };
  if (!InsidePlugin() || (type & MEM_RELEASE) == 0) return real();
  const Region region = RegionOf(address);
  BOOL released = FALSE;
  if (!region.committed || InsideOutputMemory()) {
    released = real();
  } else {
    WatchRelease(address, [&] { released = real(); });
  }
  if (released) CountReservation(-1);
  return released;
}

}  // namespace

void WatchPageCalls(void* module) {
  const ImportHook hooks[] = {
      {"VirtualAlloc", reinterpret_cast<void*>(&HookVirtualAlloc),
       reinterpret_cast<void**>(&gRealVirtualAlloc)},
      {"VirtualFree", reinterpret_cast<void*>(&HookVirtualFree),
       reinterpret_cast<void**>(&gRealVirtualFree)},
  };
  RedirectImports(module, "kernel32.dll", hooks, 2);
}

}  // namespace host
