// Walking a module's import descriptors and swapping the slots found by
// name; see import_table_windows.h. Imports by ordinal are skipped: the
// functions watched are always imported by name.
#include "host/import_table_windows.h"

#include <windows.h>

#include <cstring>

namespace host {
namespace {

// Import slots may lie in read-only pages, so the page is made writable for the swap. If that is
// refused, neither the slot nor *hook.real is touched.
void Redirect(ULONG_PTR* slot, const ImportHook& hook) {
  DWORD protection = 0;
  if (!VirtualProtect(slot, sizeof(*slot), PAGE_READWRITE, &protection)) return;
  // On a second pass the slot already holds the hook. Saving that as the real function would make
  // a hook that calls through it call itself without end.
  if (*slot != reinterpret_cast<ULONG_PTR>(hook.hook)) {
    *hook.real = reinterpret_cast<void*>(*slot);
    *slot = reinterpret_cast<ULONG_PTR>(hook.hook);
  }
  // The last argument must point at a variable even though the old value is no longer wanted.
  VirtualProtect(slot, sizeof(*slot), protection, &protection);
}

}  // namespace

void RedirectImports(void* module, const char* dll, const ImportHook* hooks, int count) {
  auto* base = static_cast<unsigned char*>(module);
  auto* dos = reinterpret_cast<IMAGE_DOS_HEADER*>(base);
  auto* nt = reinterpret_cast<IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& imports =
      nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  if (imports.VirtualAddress == 0) return;
  // Offsets in the headers are relative to the load address, hence base + everywhere. A descriptor
  // with no name ends the array.
  for (auto* entry = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress);
       entry->Name != 0; ++entry) {
    if (_stricmp(reinterpret_cast<const char*>(base + entry->Name), dll) != 0) continue;
    // The loader overwrites FirstThunk with function addresses, while OriginalFirstThunk keeps the
    // names. The two arrays run in parallel, so both pointers below must advance together.
    DWORD namesOffset =
        entry->OriginalFirstThunk != 0 ? entry->OriginalFirstThunk : entry->FirstThunk;
    auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + namesOffset);
    auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + entry->FirstThunk);
    for (; names->u1.AddressOfData != 0; ++names, ++slots) {
      if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
      auto* byName = reinterpret_cast<IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
      const char* name = reinterpret_cast<const char*>(byName->Name);
      for (int i = 0; i < count; ++i) {
        if (std::strcmp(name, hooks[i].name) == 0)
          Redirect(reinterpret_cast<ULONG_PTR*>(&slots->u1.Function), hooks[i]);
      }
    }
  }
}

}  // namespace host
