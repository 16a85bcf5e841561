// The run-time seam for plain Linux builds: the executable defines the four
// functions and exports them (-rdynamic), so a library loaded later binds its
// calls to them; they hand on to glibc's own allocator.
#include <cstddef>

#include "host/allocation_watch.h"

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* block, std::size_t size);
void __libc_free(void* block);

void* malloc(std::size_t size) noexcept {
  return host::WatchMalloc(size, &__libc_malloc);
}
void* calloc(std::size_t count, std::size_t size) noexcept {
  return host::WatchCalloc(count, size, &__libc_calloc);
}
void* realloc(void* block, std::size_t size) noexcept {
  return host::WatchRealloc(block, size, &__libc_realloc);
}
void free(void* block) noexcept {
  host::WatchFree(block, &__libc_free);
}
}

namespace {
const bool kInstalled = (host::SetAllocationSeam("interposition"), true);
}
