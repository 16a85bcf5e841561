// The page calls' side of the link-time seam on Linux: an executable linked
// with -Wl,--wrap=mmap,--wrap=mprotect,--wrap=munmap (the flags of
// qor_allocation_seam_wrap) calls these instead, and only such an executable
// pulls this file in from the host library.
#include <sys/types.h>

#include <cstddef>

#include "host/page_seam_posix.h"

extern "C" {
void* __real_mmap(void* address, std::size_t size, int protection, int flags, int file,
                  off_t offset);
int __real_mprotect(void* address, std::size_t size, int protection);
int __real_munmap(void* address, std::size_t size);

void* __wrap_mmap(void* address, std::size_t size, int protection, int flags, int file,
                  off_t offset) {
  return host::WatchMmap(address, size, protection, flags, file, offset, &__real_mmap);
}
int __wrap_mprotect(void* address, std::size_t size, int protection) {
  return host::WatchMprotect(address, size, protection, &__real_mprotect);
}
int __wrap_munmap(void* address, std::size_t size) {
  return host::WatchMunmap(address, size, &__real_munmap);
}
}
