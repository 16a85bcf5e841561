// Where the replacement's output buffer keeps its bytes. Each call below is
// one request of the size it is given, and fails when the memory it needs
// cannot be had. Small blocks live on the C runtime's heap, large ones in
// address space reserved with headroom whose pages are committed ahead as
// the block grows (output_memory_pages.cpp). C names, so that a test
// executable can watch each request at link time.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

// The address space a block holds: zeros for a heap block.
struct OutputPages {
  std::size_t reserved;   // held from the block's start, for growing it where it lies
  std::size_t committed;  // of that, usable from the start: the block's size or more
};

// A block of size bytes (size > 0), or null. Sets *pages to what the block
// holds.
std::uint8_t* ObtainOutputMemory(std::size_t size, OutputPages* pages);

// Grows the block of oldSize bytes to newSize > oldSize bytes, keeping its
// contents, and gives its address, which may have moved; *pages follows the
// block. Null when the memory cannot be had: the block is then unchanged,
// still valid and still held, and *pages as it was.
std::uint8_t* GrowOutputMemory(std::uint8_t* block, std::size_t oldSize, std::size_t newSize,
                               OutputPages* pages);

// Gives the block back; reserved is what its pages held last.
void ReleaseOutputMemory(std::uint8_t* block, std::size_t reserved);

}  // extern "C"
