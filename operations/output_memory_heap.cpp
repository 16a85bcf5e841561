// The output buffer's bytes on the C library's heap: malloc, realloc, free.
// glibc grows a large block by remapping its pages, never by copying it, so
// a lengthening replacement stays linear in the output here.
#include <cstdlib>

#include "operations/output_memory.h"

std::uint8_t* ObtainOutputMemory(std::size_t size, std::size_t* reserved) {
  *reserved = 0;
  return static_cast<std::uint8_t*>(std::malloc(size));
}

std::uint8_t* GrowOutputMemory(std::uint8_t* block, std::size_t /*oldSize*/, std::size_t newSize,
                               std::size_t* reserved) {
  *reserved = 0;
  return static_cast<std::uint8_t*>(std::realloc(block, newSize));
}

void ReleaseOutputMemory(std::uint8_t* block, std::size_t /*reserved*/) {
  std::free(block);
}
