// The output memory's side of the link-time seam: an executable linked with
// --wrap for the three output-memory calls (the flags of
// qor_allocation_seam_wrap) calls these instead, so that each obtain, growth
// and release shows as the one request of the buffer's own size that it is,
// whatever pages it commits beneath. Only such an executable pulls this file
// in from the host library.
#include <cstddef>
#include <cstdint>

#include "host/allocation_watch.h"
#include "operations/output_memory.h"

extern "C" {
std::uint8_t* __real_ObtainOutputMemory(std::size_t size, OutputPages* pages);
std::uint8_t* __real_GrowOutputMemory(std::uint8_t* block, std::size_t oldSize, std::size_t newSize,
                                      OutputPages* pages);
void __real_ReleaseOutputMemory(std::uint8_t* block, std::size_t reserved);

std::uint8_t* __wrap_ObtainOutputMemory(std::size_t size, OutputPages* pages) {
  *pages = {0, 0};
  return static_cast<std::uint8_t*>(
      host::WatchRequest(host::AllocationKind::Malloc, size, nullptr, [&]() -> void* {
        host::EnterOutputMemory();
        std::uint8_t* block = __real_ObtainOutputMemory(size, pages);
        host::LeaveOutputMemory();
        return block;
      }));
}

std::uint8_t* __wrap_GrowOutputMemory(std::uint8_t* block, std::size_t oldSize, std::size_t newSize,
                                      OutputPages* pages) {
  return static_cast<std::uint8_t*>(
      host::WatchRequest(host::AllocationKind::Realloc, newSize, block, [&]() -> void* {
        host::EnterOutputMemory();
        std::uint8_t* grown = __real_GrowOutputMemory(block, oldSize, newSize, pages);
        host::LeaveOutputMemory();
        return grown;
      }));
}

void __wrap_ReleaseOutputMemory(std::uint8_t* block, std::size_t reserved) {
  host::WatchRelease(block, [&] {
    host::EnterOutputMemory();
    __real_ReleaseOutputMemory(block, reserved);
    host::LeaveOutputMemory();
  });
}
}

namespace {
const bool kInstalled = (host::SetOutputMemoryWatched(), true);
}
