// Page calls translated into requests; see page_seam_windows.h. The plug-in
// makes one commit per request: a commit at the start of a block not yet
// committed (or a reserve-and-commit in one) obtains a block of its size, a
// commit further on grows the block to the commit's end, and releasing a
// committed block frees it. Reserving address space alone is no request; it
// is refused only by the rule's reservation limit. Releasing a reservation
// that was never committed (after a refused commit) frees no block.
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
    return real();
  }
  LPVOID given = nullptr;
  const Region region = address != nullptr ? RegionOf(address) : Region{nullptr, false};
  auto* start = static_cast<std::uint8_t*>(address);
  if (address == nullptr || (start == region.base && !region.committed)) {
    given = WatchRequest(AllocationKind::Malloc, size, nullptr, real);
    MarkPossibleMove();
  } else {
    const std::size_t grown = static_cast<std::size_t>(start - region.base) + size;
    // The block keeps its address: the request gives the block itself.
    void* block = WatchRequest(AllocationKind::Realloc, grown, region.base, [&]() -> void* {
      return real() != nullptr ? region.base : nullptr;
    });
    given = block != nullptr ? address : nullptr;
  }
  if (given == nullptr) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return given;
}

BOOL WINAPI HookVirtualFree(LPVOID address, SIZE_T size, DWORD type) {
  auto real = [=] { return gRealVirtualFree(address, size, type); };
  if (!InsidePlugin() || (type & MEM_RELEASE) == 0) return real();
  const Region region = RegionOf(address);
  if (!region.committed) return real();
  BOOL released = FALSE;
  WatchRelease(address, [&] { released = real(); });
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
