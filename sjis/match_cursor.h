// Accepted-match scanning: the matches of one pattern in one source, from
// left to right, never overlapping. A hit that begins on the second byte of a
// double-byte character is rejected; in mode 5 a hit must also survive the
// uppercased comparison.
#pragma once

#include <cstdint>

#include "sjis/pattern_class.h"
#include "sjis/scan_kernels.h"

struct MatchCursor {
  // Fixed for the scan.
  const std::uint8_t* source;  // first byte of the source (length >= 1)
  std::uint32_t sourceLength;
  const std::uint8_t* pattern;  // m >= 1 bytes
  std::uint32_t patternLength;
  MatchMode mode;
  PreparedSearch search;    // exact in modes 0 and 1, folded in 2..5
  std::uint8_t* foldMask;   // mode 5: 0x20 at the pattern's single-byte letters (m + 1 bytes)
  std::uint8_t* candidate;  // mode 5: the second scratch buffer (m + 1 bytes), obtained and
                            // released as ever so that a failing heap sees the same
                            // requests; the verification needs no copy of the hit
  // Moves forward only.
  std::uint32_t position;  // offset where the next search begins; a character boundary
                           // in modes 1..5
  CandidateScan scan;      // the search's place between hits
  // When the search walks blocks (see PrepareBlockWalk): where the walk
  // stands, and the accepted matches of its last block not yet given.
  BlockWalk walk;
  std::uint32_t walkBase;     // the block of the pending matches
  CandidateMask walkPending;  // bit i: the match at walkBase + i
  bool exhausted;             // once no match was found, none is found again
};

// Sets up a scan: in mode 5 obtains the two scratch buffers (both requested,
// even when the first request fails; a size that does not fit is a failed
// request), then prepares the search its mode needs (exact in modes 0 and 1,
// folded in 2..5; with the scalar twin that fills SkipTable), then fills the
// fold mask, and lets a vector kernel walk the blocks where it can. Gives
// false when a scratch buffer is missing; nothing is then held and no
// search was prepared.
bool OpenMatchCursor(MatchCursor* cursor, const std::uint8_t* source, std::uint32_t sourceLength,
                     const std::uint8_t* pattern, std::uint32_t patternLength, MatchMode mode);

// Releases the mode 5 scratch buffers; nothing to do in modes 0..4.
void CloseMatchCursor(MatchCursor* cursor);

// The next accepted match: true with *match its offset from the source start,
// after which the scan resumes at *match + m; false when there is none, and
// false again on every later call.
bool NextAcceptedMatch(MatchCursor* cursor, std::uint32_t* match);

// The number of accepted matches from the cursor's position to the source
// end, the cursor then finished: what as many NextAcceptedMatch calls would
// give. A one-byte pattern is counted by block masks where the kernel can
// (mode 0: the byte count; modes 1..4, no lead byte: the boundary masks),
// with no work per hit.
std::uint32_t CountRemainingMatches(MatchCursor* cursor);

// Passes over the next k accepted matches, as k NextAcceptedMatch calls
// would: gives how many there were (fewer than k only when the scan ran
// out, which then is finished) and, when at least one, *lastMatch the
// offset of the last. Goes block by block where the kernel can: a mode 0
// one-byte pattern, and in modes 1..4 the one- and two-byte patterns that
// count on boundaries (‹|›, ‹x›, {81 41}).
std::uint32_t SkipAcceptedMatches(MatchCursor* cursor, std::uint32_t k, std::uint32_t* lastMatch);
