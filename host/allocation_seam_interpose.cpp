// The run-time seam for plain Linux builds: the executable defines the four
// functions and the three page calls and exports them (-rdynamic), so a
// library loaded later binds its calls to them; they hand on to glibc's own
// allocator and to glibc's page calls under their internal names.
#include <sys/types.h>

#include <cstddef>

#include "host/allocation_watch.h"
#include "host/page_seam_posix.h"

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

void* __mmap(void* address, std::size_t size, int protection, int flags, int file, off_t offset);
int __mprotect(void* address, std::size_t size, int protection);
int __munmap(void* address, std::size_t size);

void* mmap(void* address, std::size_t size, int protection, int flags, int file,
           off_t offset) noexcept {
  return host::WatchMmap(address, size, protection, flags, file, offset, &__mmap);
}
int mprotect(void* address, std::size_t size, int protection) noexcept {
  return host::WatchMprotect(address, size, protection, &__mprotect);
}
int munmap(void* address, std::size_t size) noexcept {
  return host::WatchMunmap(address, size, &__munmap);
}
}

namespace {
const bool kInstalled = (host::SetAllocationSeam("interposition"), true);
}
