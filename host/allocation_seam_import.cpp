// The seam for the Windows DLL loaded from its file: after each load the
// host rewrites the DLL's import table so that its calls of msvcrt's malloc,
// calloc, realloc and free, and of KERNEL32's page calls, reach the watch,
// which hands them on to the system.
#include <windows.h>

#include <cstddef>

#include "host/allocation_watch.h"
#include "host/import_table_windows.h"
#include "host/page_seam_windows.h"

namespace {

void* (*gRealMalloc)(std::size_t) = nullptr;
void* (*gRealCalloc)(std::size_t, std::size_t) = nullptr;
void* (*gRealRealloc)(void*, std::size_t) = nullptr;
void (*gRealFree)(void*) = nullptr;

void* HookMalloc(std::size_t size) {
  return host::WatchMalloc(size, gRealMalloc);
}
void* HookCalloc(std::size_t count, std::size_t size) {
  return host::WatchCalloc(count, size, gRealCalloc);
}
void* HookRealloc(void* block, std::size_t size) {
  return host::WatchRealloc(block, size, gRealRealloc);
}
void HookFree(void* block) {
  host::WatchFree(block, gRealFree);
}

void PatchImports(void* module) {
  const host::ImportHook hooks[] = {
      {"malloc", reinterpret_cast<void*>(&HookMalloc), reinterpret_cast<void**>(&gRealMalloc)},
      {"calloc", reinterpret_cast<void*>(&HookCalloc), reinterpret_cast<void**>(&gRealCalloc)},
      {"realloc", reinterpret_cast<void*>(&HookRealloc), reinterpret_cast<void**>(&gRealRealloc)},
      {"free", reinterpret_cast<void*>(&HookFree), reinterpret_cast<void**>(&gRealFree)},
  };
  host::RedirectImports(module, "msvcrt.dll", hooks, 4);
  host::WatchPageCalls(module);
}

const bool kInstalled =
    (host::SetAllocationSeam("import table"), host::SetPluginLoadHook(&PatchImports), true);

}  // namespace
