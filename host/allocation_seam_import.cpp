// The seam for the Windows DLL loaded from its file: after each load the
// host rewrites the DLL's import table so that its calls of msvcrt's malloc,
// calloc, realloc and free reach the watch, which hands them on to msvcrt.
#include <windows.h>

#include <cstddef>
#include <cstring>

#include "host/allocation_watch.h"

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

// Swaps one import slot for the hook and keeps the original in *real.
template <typename Function>
void Redirect(ULONG_PTR* slot, Function hook, Function* real) {
  DWORD protection = 0;
  if (!VirtualProtect(slot, sizeof(*slot), PAGE_READWRITE, &protection)) return;
  if (*slot != reinterpret_cast<ULONG_PTR>(hook)) {
    *real = reinterpret_cast<Function>(*slot);
    *slot = reinterpret_cast<ULONG_PTR>(hook);
  }
  VirtualProtect(slot, sizeof(*slot), protection, &protection);
}

void PatchImports(void* module) {
  auto* base = static_cast<unsigned char*>(module);
  auto* dos = reinterpret_cast<IMAGE_DOS_HEADER*>(base);
  auto* nt = reinterpret_cast<IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& imports =
      nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  if (imports.VirtualAddress == 0) return;
  for (auto* entry = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress);
       entry->Name != 0; ++entry) {
    if (_stricmp(reinterpret_cast<const char*>(base + entry->Name), "msvcrt.dll") != 0) continue;
    DWORD namesOffset =
        entry->OriginalFirstThunk != 0 ? entry->OriginalFirstThunk : entry->FirstThunk;
    auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + namesOffset);
    auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + entry->FirstThunk);
    for (; names->u1.AddressOfData != 0; ++names, ++slots) {
      if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
      auto* byName = reinterpret_cast<IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
      const char* name = reinterpret_cast<const char*>(byName->Name);
      auto* slot = reinterpret_cast<ULONG_PTR*>(&slots->u1.Function);
      if (std::strcmp(name, "malloc") == 0) Redirect(slot, &HookMalloc, &gRealMalloc);
      if (std::strcmp(name, "calloc") == 0) Redirect(slot, &HookCalloc, &gRealCalloc);
      if (std::strcmp(name, "realloc") == 0) Redirect(slot, &HookRealloc, &gRealRealloc);
      if (std::strcmp(name, "free") == 0) Redirect(slot, &HookFree, &gRealFree);
    }
  }
}

const bool kInstalled =
    (host::SetAllocationSeam("import table"), host::SetPluginLoadHook(&PatchImports), true);

}  // namespace
