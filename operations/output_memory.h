// Where the replacement's output buffer keeps its bytes. Each call below is
// exactly one request of the size it is given, and fails exactly when that
// size cannot be had. Small blocks live on the C runtime's heap, large ones
// in address space reserved with headroom whose pages are committed as the
// block grows (output_memory_pages.cpp).
#pragma once

#include <cstddef>
#include <cstdint>

// A block of size bytes (size > 0), or null. Sets *reserved to the address
// space held from the block's start for growing it where it lies: 0 for a
// heap block.
std::uint8_t* ObtainOutputMemory(std::size_t size, std::size_t* reserved);

// Grows the block of oldSize bytes to newSize > oldSize bytes, keeping its
// contents, and gives its address, which may have moved; *reserved follows
// the block. Null when newSize cannot be had: the block is then unchanged,
// still valid and still held.
std::uint8_t* GrowOutputMemory(std::uint8_t* block, std::size_t oldSize, std::size_t newSize,
                               std::size_t* reserved);

// Gives the block back; reserved is what the block's last obtain or growth
// set.
void ReleaseOutputMemory(std::uint8_t* block, std::size_t reserved);
