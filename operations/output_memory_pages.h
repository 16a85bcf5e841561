// The layout of the output buffer's memory, for the tests of its edges:
// which blocks live in reserved pages and how much address space each
// reservation holds. The same on every system; only the page calls differ
// (address_space.h).
#pragma once

#include <cstddef>

// Blocks of this many bytes or more live in reserved pages; smaller ones on
// the C runtime's heap, which grows them in place nearly always and, where
// it copies, copies little.
#ifdef _WIN32
// Measured under Wine: a page block costs about 16 us to set up and 2.3 us
// per growth, against nearly nothing for a heap block that grows in place,
// while the heap's copies of blocks near 64 KiB cost about as much per
// growth as the page call.
inline constexpr std::size_t kPageBlockMinimum = std::size_t{64} << 10;
#else
// glibc keeps a freed block in its heap up to its largest mmap threshold
// (32 MiB in a 64-bit process, measured: 31 MiB kept, 40 MiB given back),
// and a block it keeps comes back with its pages already faulted in, where
// a page block starts with fresh pages every call: on x86_64 a 1 MiB
// touten-to-4 cost 0.48 ns per output byte on the heap and 1.36 in pages.
// Past that glibc maps every large block afresh and remaps it as it grows,
// and pages win (64 MiB touten-to-4: 2.52 ns per byte, 1.16 in pages).
// A 32-bit glibc keeps blocks only up to 512 KiB (measured); on i386 heap
// and pages measured within each other's noise from 1 to 16 MiB, so the
// switch follows the same rule there: 4 MiB per byte of a word.
inline constexpr std::size_t kPageBlockMinimum = std::size_t{4 << 20} * sizeof(long);
#endif

// A reservation holds twice the size it is made for (less when the address
// space is short), in whole units of Windows' allocation granularity, so
// that a block that keeps growing moves only when it has doubled.
inline constexpr std::size_t kReservationUnit = std::size_t{64} << 10;

// x86 commits and reserves in 4 KiB pages.
inline constexpr std::size_t kPageSize = 4096;
