// Redirecting a loaded module's imports: the Windows seams rewrite the slots
// through which a module calls a system DLL's functions, so that the calls
// reach the allocation watch first.
#pragma once

namespace host {

struct ImportHook {
  const char* name;  // the imported function's name
  void* hook;        // what the slot is to call instead
  void** real;       // receives the function the slot called before
};

// Rewrites every slot of module's imports from dll (case ignored) whose name
// is one of the hooks'; a slot already pointing at its hook is left alone.
void RedirectImports(void* module, const char* dll, const ImportHook* hooks, int count);

}  // namespace host
