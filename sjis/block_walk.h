// The block walk: the accepted matches of a pattern of up to the kernel's
// walk width, a block of them at a time, verified in vector registers and
// kept on character boundaries and without overlap; and what a prepared
// search needs for it.
#pragma once

#include <cstdint>

#include "sjis/candidate_mask.h"
#include "sjis/prepared_search.h"

// Fills what the block walk reads, for a search prepared for a path that
// walks: boundaries (a match must begin on one: modes 1..5), overlaps, and
// the pattern's own verification entries; the rest are cleared for a
// pattern of three bytes or more, the only ones compared by the table. verifyFold is
// foldMask (mode 5's fold at the pattern's single-byte letters) when given,
// else 0x20 at every letter of a folded search and 0 for an exact one.
void PrepareBlockWalk(PreparedSearch* search, bool boundaries, const std::uint8_t* foldMask);

// Where a block walk stands: the scan's start, how far it has looked, the
// end of its last match, and the lead-byte parity where it was last worked
// out.
struct BlockWalk {
  std::uint32_t origin;             // a boundary, where the count of characters begins
  std::uint32_t next;               // the first position not yet looked at
  std::uint32_t allowed;            // the first position a match may begin at
  std::uint32_t parityEnd;          // the parity is known up to here
  CandidateMask secondAtParityEnd;  // 1 when the byte there ends a pair begun before it
};

// Begins a walk at position, a character boundary. Inline: every cursor on
// a path past the short one begins with it.
inline void StartBlockWalk(BlockWalk* walk, std::uint32_t position) {
  *walk = BlockWalk{position, position, position, position, 0};
}

// For a search prepared for a walk: the first block from the walk's place on holding
// accepted matches, with their mask (bit i for the match at base + i), or
// n when there are none; the walk moves past the block. The matches are the
// ones the scan would accept: the leftmost hits, never overlapping, on
// boundaries counted from the origin when boundaries is set, verified by
// verifyWant and verifyFold.
std::uint32_t NextMatchBlock(const PreparedSearch* search, BlockWalk* walk,
                             const std::uint8_t* source, std::uint32_t n, CandidateMask* matches);

// For such a search: the number of accepted matches from the walk's
// place to the end, the walk then finished.
std::uint32_t CountWalkMatches(const PreparedSearch* search, BlockWalk* walk,
                               const std::uint8_t* source, std::uint32_t n);

// For such a search: walks on from the walk's place, a block of accepted
// matches at a time, until k >= 1 of them are passed or none is left. Gives
// how many it passed, all of the last block's (so more than k when the k-th
// is not that block's last); when any, *base and *matches are the last
// block that held some, with their mask. When the count reached k the walk
// stands past that block as NextMatchBlock leaves it, else it is finished.
std::uint32_t SkipWalkMatches(const PreparedSearch* search, BlockWalk* walk,
                              const std::uint8_t* source, std::uint32_t n, std::uint32_t k,
                              std::uint32_t* base, CandidateMask* matches);
