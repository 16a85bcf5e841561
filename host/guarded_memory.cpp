// Guarded and plain host buffers; see guarded_memory.h.
#include "host/guarded_memory.h"

#include <cstdio>
#include <cstdlib>

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace host {

std::size_t PageSize() {
#if defined(_WIN32)
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  return info.dwPageSize;
#else
  return static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
#endif
}

namespace {

[[noreturn]] void OutOfMemory(std::size_t size) {
  std::fprintf(stderr, "host: no memory for a string buffer of %zu bytes\n", size);
  std::abort();
}

}  // namespace

GuardedBlock AllocateGuarded(std::size_t size, bool guard) {
  GuardedBlock block;
  if (!guard) {
    block.data = std::malloc(size == 0 ? 1 : size);
    if (block.data == nullptr) OutOfMemory(size);
    return block;
  }
  std::size_t page = PageSize();
  std::size_t dataPages = (size + page - 1) / page;
  if (dataPages == 0) dataPages = 1;
  block.mappingSize = (dataPages + 1) * page;
#if defined(_WIN32)
  block.mapping =
      VirtualAlloc(nullptr, block.mappingSize, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
  if (block.mapping == nullptr) OutOfMemory(size);
  DWORD old = 0;
  VirtualProtect(static_cast<char*>(block.mapping) + dataPages * page, page, PAGE_NOACCESS, &old);
#else
  block.mapping =
      mmap(nullptr, block.mappingSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (block.mapping == MAP_FAILED) OutOfMemory(size);
  mprotect(static_cast<char*>(block.mapping) + dataPages * page, page, PROT_NONE);
#endif
  block.data = static_cast<char*>(block.mapping) + dataPages * page - size;
  return block;
}

void FreeGuarded(GuardedBlock* block) {
  if (block->mapping == nullptr) {
    std::free(block->data);
  } else {
#if defined(_WIN32)
    VirtualFree(block->mapping, 0, MEM_RELEASE);
#else
    munmap(block->mapping, block->mappingSize);
#endif
  }
  *block = GuardedBlock{};
}

}  // namespace host
