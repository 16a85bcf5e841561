// The limits the timing program sets beside the library on every target:
// counting one byte value with the C runtime's memchr in a loop (msvcrt's
// in the DLL's process), with a plain byte loop, and with a vector compare
// (SSE2, AVX2), each vector count offered only where the CPU and the system
// have its instructions.
#pragma once

#include <cstddef>
#include <string_view>

namespace bench {

std::size_t MemchrLoopCount(std::string_view text, char byte);
std::size_t ByteLoopCount(std::string_view text, char byte);

// Null when the CPU (or, for AVX2, the system's saving of its registers)
// lacks the instructions.
using ByteCount = std::size_t (*)(std::string_view text, char byte);
ByteCount Sse2ByteCount();
ByteCount Avx2ByteCount();

}  // namespace bench
