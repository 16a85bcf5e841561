// The layout of the output buffer's memory, for the tests of its edges:
// which blocks live in reserved pages and how much address space each
// reservation holds. The same on every system; only the page calls differ
// (address_space.h).
#pragma once

#include <cstddef>

// Blocks of this many bytes or more live in reserved pages; smaller ones on
// the C runtime's heap, which grows them in place nearly always and, where
// it copies, copies little. Measured under Wine: a page block costs about
// 16 us to set up and 2.3 us per growth, against nearly nothing for a heap
// block that grows in place, while the heap's copies of blocks near
// 64 KiB cost about as much per growth as the page call.
inline constexpr std::size_t kPageBlockMinimum = std::size_t{64} << 10;

// A reservation holds twice the size it is made for (less when the address
// space is short), in whole units of Windows' allocation granularity, so
// that a block that keeps growing moves only when it has doubled.
inline constexpr std::size_t kReservationUnit = std::size_t{64} << 10;

// x86 commits and reserves in 4 KiB pages.
inline constexpr std::size_t kPageSize = 4096;
