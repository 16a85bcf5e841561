// The limits the string methods are measured against: the C library's byte
// and substring searches and a plain copy over the same bytes, which know
// nothing of Shift_JIS. Each count is checked against NaiveCount first.
#pragma once

#include <cstddef>
#include <string_view>

namespace bench {

// Occurrences of the byte, with memchr.
std::size_t MemchrCount(std::string_view text, char byte);

// Occurrences of the byte, counted 16 (SSE2) or 32 (AVX2) at a time with a
// plain compare and byte sums: the vector byte count. The AVX2 one only on
// a CPU that has it.
std::size_t VectorByteCountSse2(std::string_view text, char byte);
std::size_t VectorByteCountAvx2(std::string_view text, char byte);

// Occurrences of the pattern (not empty), not overlapping, with memmem.
std::size_t MemmemCount(std::string_view text, std::string_view pattern);

// The same as MemmemCount, by comparing at every offset.
std::size_t NaiveCount(std::string_view text, std::string_view pattern);

}  // namespace bench
