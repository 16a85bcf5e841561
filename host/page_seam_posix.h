// The Linux page calls as the allocation watch sees them: the seams route
// the executable's mmap, mprotect and munmap here, so that the plug-in's
// page blocks show as requests, in the terms of the heap's calls.
#pragma once

#include <sys/types.h>

#include <cstddef>

namespace host {

using MmapFunction = void* (*)(void*, std::size_t, int, int, int, off_t);
using MprotectFunction = int (*)(void*, std::size_t, int);
using MunmapFunction = int (*)(void*, std::size_t);

// Each makes the real call given, unless the watch refuses it.
void* WatchMmap(void* address, std::size_t size, int protection, int flags, int file, off_t offset,
                MmapFunction real);
int WatchMprotect(void* address, std::size_t size, int protection, MprotectFunction real);
int WatchMunmap(void* address, std::size_t size, MunmapFunction real);

}  // namespace host
