// The Windows page calls as the allocation watch sees them: a module's
// VirtualAlloc and VirtualFree are redirected so that the plug-in's page
// blocks show as requests, in the terms of the heap's calls.
#pragma once

namespace host {

// Redirects the module's imports of VirtualAlloc and VirtualFree from
// KERNEL32.dll: the library file after its load, or the executable itself
// when the library's objects are linked into it.
void WatchPageCalls(void* module);

}  // namespace host
