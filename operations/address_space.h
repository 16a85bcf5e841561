// The system's page calls under the output memory, one file per system:
// address space reserved without memory, then committed a range at a time.
#pragma once

#include <cstddef>
#include <cstdint>

// size bytes of address space, none of it usable yet, or null.
std::uint8_t* ReserveAddressSpace(std::size_t size);

// Makes the bytes [at, at + size) of a reservation usable, keeping the
// contents of pages already usable; false when the memory cannot be had.
bool CommitAddressSpace(std::uint8_t* at, std::size_t size);

// size bytes of address space, all usable at once, or null.
std::uint8_t* ObtainCommittedAddressSpace(std::size_t size);

// Gives back the whole reservation of `reserved` bytes that starts at base,
// committed or not.
void ReleaseAddressSpace(std::uint8_t* base, std::size_t reserved);
