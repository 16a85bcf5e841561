// Guarded and plain host buffers; see guarded_memory.h.
#include "host/guarded_memory.h"

#include <cstdio>
#include <cstdlib>

#include "host/address_sanitizer.h"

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

void SetReadable(void* start, std::size_t length, bool readable) {
#if defined(_WIN32)
  DWORD old = 0;
  const bool done =
      VirtualProtect(start, length, readable ? PAGE_READWRITE : PAGE_NOACCESS, &old) != 0;
#else
  const bool done = mprotect(start, length, readable ? PROT_READ | PROT_WRITE : PROT_NONE) == 0;
#endif
  if (!done) {
    std::fprintf(stderr, "host: cannot change the protection of a string buffer\n");
    std::abort();
  }
}

// Guarded mappings given back, kept sealed (every page unreadable) for the
// next block of the same size: a fuzz input makes and frees a few of them,
// and one protection change each way costs less than a fresh mapping, its
// guard and its page faults. A freed block still faults when touched.
struct SealedMapping {
  void* mapping = nullptr;
  std::size_t mappingSize = 0;
};
constexpr std::size_t kSealedSlots = 16;
constexpr std::size_t kLargestSealed = std::size_t{1} << 20;
SealedMapping gSealed[kSealedSlots];
#if defined(QOR_HOST_UNDER_ASAN)
bool gSealWithPoison = false;  // written only by SealWithPoison
#endif

// Seals or unseals the first length bytes of a kept mapping.
void SetSealed(void* mapping, std::size_t length, bool sealed) {
#if defined(QOR_HOST_UNDER_ASAN)
  if (gSealWithPoison) {
    if (sealed) {
      ASAN_POISON_MEMORY_REGION(mapping, length);
    } else {
      ASAN_UNPOISON_MEMORY_REGION(mapping, length);
    }
    return;
  }
#endif
  SetReadable(mapping, length, !sealed);
}

void* Unseal(std::size_t mappingSize, std::size_t dataSize) {
  for (SealedMapping& slot : gSealed) {
    if (slot.mapping == nullptr || slot.mappingSize != mappingSize) continue;
    void* mapping = slot.mapping;
    slot = SealedMapping{};
    SetSealed(mapping, dataSize, false);
    return mapping;
  }
  return nullptr;
}

bool Seal(void* mapping, std::size_t mappingSize) {
  if (mappingSize > kLargestSealed) return false;
  for (SealedMapping& slot : gSealed) {
    if (slot.mapping != nullptr) continue;
    // The data pages only: the guard page after them is unreadable for good,
    // and never carries a mark that could outlive the mapping.
    SetSealed(mapping, mappingSize - PageSize(), true);
    slot = {mapping, mappingSize};
    return true;
  }
  return false;
}

void Unmap(void* mapping, std::size_t mappingSize) {
#if defined(_WIN32)
  (void)mappingSize;
  VirtualFree(mapping, 0, MEM_RELEASE);
#else
  munmap(mapping, mappingSize);
#endif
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
  block.mapping = Unseal(block.mappingSize, dataPages * page);
  if (block.mapping != nullptr) {
    block.data = static_cast<char*>(block.mapping) + dataPages * page - size;
    return block;
  }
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
  } else if (!Seal(block->mapping, block->mappingSize)) {
    Unmap(block->mapping, block->mappingSize);
  }
  *block = GuardedBlock{};
}

bool SealWithPoison(bool on) {
#if defined(QOR_HOST_UNDER_ASAN)
  // The kept mappings are sealed the old way: unsealed as it unseals them,
  // they are given back whole, so that nothing poisoned is left behind in
  // address space that a later mapping may take.
  for (SealedMapping& slot : gSealed) {
    if (slot.mapping == nullptr) continue;
    SetSealed(slot.mapping, slot.mappingSize - PageSize(), false);
    Unmap(slot.mapping, slot.mappingSize);
    slot = SealedMapping{};
  }
  gSealWithPoison = on;
  return true;
#else
  (void)on;
  return false;
#endif
}

}  // namespace host
