// The block counts: the matches of one- and two-byte patterns counted,
// located and given a block at a time by their masks, without finding them
// one by one: the byte count and byte blocks of mode 0, and the boundary
// masks of modes 1..4.
#pragma once

#include <cstdint>

#include "sjis/candidate_mask.h"
#include "sjis/prepared_search.h"

// The number of hits of a prepared exact one-byte search among the n bytes
// at range (the bytes equal to the pattern's), counted with its kernel
// without finding them one by one.
std::uint32_t CountPreparedByte(const PreparedSearch* search, const std::uint8_t* range,
                                std::uint32_t n);

// For a vector kernel's exact one-byte search: the first block from `from`
// (below n) on, from, from + kCandidateBlock, ..., holding the pattern's
// byte, with its mask (bit i set when range[block + i] is that byte, for
// positions below n only), or n when none does: the match blocks of mode 0.
std::uint32_t NextPreparedByteBlock(const PreparedSearch* search, const std::uint8_t* range,
                                    std::uint32_t n, std::uint32_t from, CandidateMask* mask);

// The kernel's function behind NextPreparedByteBlock, for a caller that
// asks for block after block from its own loop without a call between.
using ByteBlockFunction = std::uint32_t (*)(const PreparedSearch* search, const std::uint8_t* range,
                                            std::uint32_t n, std::uint32_t from,
                                            CandidateMask* mask);
ByteBlockFunction ByteBlocksOf(const PreparedSearch* search);

// For a vector kernel's search of a pattern the block masks serve (see
// scan_path.h: one byte in mode 0; in modes 1..4 one byte, or two that end
// on a character boundary and cannot overlap, such as ‹|›, ‹x›, {81 41} and
// {81}): its matches among the n bytes at range that begin on a character
// boundary counted from range, the accepted matches of modes 1..4. After a
// hit of a one-byte lead byte such as {81} the count of characters
// restarts, whether it was accepted or not, which the masks follow.
std::uint32_t CountPreparedOnBoundaries(const PreparedSearch* search, const std::uint8_t* range,
                                        std::uint32_t n);

// For such a search (onBoundaries false: a one-byte exact search, the
// matches of mode 0; true: the matches of modes 1..4): the offset of the
// k-th (k >= 1) match among the n bytes at range, counted from range, or n
// when there are fewer, *found then their number. When there are k,
// *following is the offset of the match after the k-th, or n when there is
// none: one scan gives a field's start and its end.
std::uint32_t LocatePreparedHit(const PreparedSearch* search, const std::uint8_t* range,
                                std::uint32_t n, bool onBoundaries, std::uint32_t k,
                                std::uint32_t* found, std::uint32_t* following);
