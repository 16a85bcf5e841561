// The link-time seam: the executable is linked with
// -Wl,--wrap=malloc,--wrap=calloc,--wrap=realloc,--wrap=free, so every call
// of the four functions from the linked objects, the plug-in's included,
// lands here first. The library's large output blocks are pages instead: on
// Linux mmap, mprotect and munmap are wrapped the same way (page_seam_wrap.cpp
// in the host library, so that an executable with wraps of its own for the
// four can borrow these flags), on Windows the executable's own page-call
// imports are redirected.
#include <cstddef>

#include "host/allocation_watch.h"

#if defined(_WIN32)
#include <windows.h>

#include "host/page_seam_windows.h"
#endif

extern "C" {
void* __real_malloc(std::size_t size);
void* __real_calloc(std::size_t count, std::size_t size);
void* __real_realloc(void* block, std::size_t size);
void __real_free(void* block);

void* __wrap_malloc(std::size_t size) {
  return host::WatchMalloc(size, &__real_malloc);
}
void* __wrap_calloc(std::size_t count, std::size_t size) {
  return host::WatchCalloc(count, size, &__real_calloc);
}
void* __wrap_realloc(void* block, std::size_t size) {
  return host::WatchRealloc(block, size, &__real_realloc);
}
void __wrap_free(void* block) {
  host::WatchFree(block, &__real_free);
}
}

namespace {

bool Install() {
  host::SetAllocationSeam("link-time wrap");
  host::SetRealHeap(&__real_malloc, &__real_free);
#if defined(_WIN32)
  host::WatchPageCalls(GetModuleHandleW(nullptr));
#endif
  return true;
}

const bool kInstalled = Install();

}  // namespace
