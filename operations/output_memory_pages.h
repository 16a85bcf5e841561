// The layout of the output buffer's memory, for the tests of its edges:
// which blocks live in reserved pages and how much address space each
// reservation holds. The same on every system; only the page calls differ
// (address_space.h).
#pragma once

#include <cstddef>

// Blocks of this many bytes or more live in reserved pages; smaller ones on
// the C runtime's heap, which grows them in place nearly always and, where
// it copies, copies little. The switch is where pages began to cost less
// than the heap when measured side by side (the figures are in README.md,
// "The engine's figures").
#ifdef _WIN32
// Under Wine a page block costs more to set up and to grow than a heap
// block that grows in place, until the heap's copies of blocks near 64 KiB
// cost as much per growth as the page call.
inline constexpr std::size_t kPageBlockMinimum = std::size_t{64} << 10;
#else
// glibc keeps a freed block in its heap up to its largest mmap threshold, and
// a block it keeps comes back with its pages already faulted in, where a page
// block starts with fresh pages every call; past that glibc maps every large
// block afresh and remaps it as it grows, and pages win. A 32-bit glibc keeps
// blocks only up to 512 KiB, and on i386 heap and pages measured alike from
// 1 to 16 MiB, so the switch follows the same rule there: 4 MiB per byte of
// a word.
inline constexpr std::size_t kPageBlockMinimum = std::size_t{4 << 20} * sizeof(long);
#endif

// A reservation holds twice the size it is made for (less when the address
// space is short), in whole units of Windows' allocation granularity, so
// that a block that keeps growing moves only when it has doubled.
inline constexpr std::size_t kReservationUnit = std::size_t{64} << 10;

// x86 commits and reserves in 4 KiB pages.
inline constexpr std::size_t kPageSize = 4096;
