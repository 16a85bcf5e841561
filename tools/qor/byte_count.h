// Counting one byte value in a block (line ends, for line numbers), a
// vector of bytes at a time.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qor {

// The number of times byte occurs in bytes[0, length): in 32-byte lanes on
// a CPU with AVX2, else in 16-byte ones.
std::uint64_t CountByte(const char* bytes, std::size_t length, char byte);

// The 16-byte path alone, the one of a CPU without AVX2 (for the tests).
std::uint64_t CountByteInSixteens(const char* bytes, std::size_t length, char byte);

}  // namespace qor
