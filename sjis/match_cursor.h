// Accepted-match scanning: the matches of one pattern in one source, from
// left to right, never overlapping. A hit that begins on the second byte of a
// double-byte character is rejected; in mode 5 a hit must also survive the
// uppercased comparison.
#pragma once

#include <cstdint>

#include "sjis/block_counts.h"
#include "sjis/block_walk.h"
#include "sjis/candidate_mask.h"
#include "sjis/pattern_class.h"
#include "sjis/prepared_search.h"
#include "sjis/scan_path.h"

// The accepted matches of one block, bit i for the match at the block's
// base + i: what NextAcceptedBlock gives.
using MatchMask = CandidateMask;

struct MatchCursor {
  // Fixed for the scan.
  const std::uint8_t* source;  // first byte of the source (length >= 1)
  std::uint32_t sourceLength;
  const std::uint8_t* pattern;  // m >= 1 bytes
  std::uint32_t patternLength;
  MatchMode mode;
  ScanPath path;            // chosen once by ChooseScanPath
  PreparedSearch search;    // exact in modes 0 and 1, folded in 2..5; prepared for the path
  std::uint8_t* foldMask;   // mode 5: 0x20 at the pattern's single-byte letters (m + 1 bytes)
  std::uint8_t* candidate;  // mode 5: the second scratch buffer (m + 1 bytes)
  // NOTE: candidate is obtained and released and never read or written: the
  // verification compares the hit in place through the fold mask. The
  // request is kept so that a failing heap sees two requests of m + 1 bytes
  // in mode 5, and a refusal of either fails the call as it always has.
  // Moves forward only.
  std::uint32_t position;  // offset where the next search begins; a character boundary
                           // in modes 1..5
  CandidateScan scan;      // the per-hit paths: the search's place between hits
  BlockWalk walk;          // the walking paths: where the walk stands
  bool walkPrepared;       // the search's walk entries are filled (see PrepareBlockWalk)
  // The accepted matches of the last block not yet given, on every path.
  std::uint32_t pendingBase;     // the block of the pending matches
  MatchMask pending;             // bit i: the match at pendingBase + i
  bool exhausted;                // once no match was found, none is found again
  ByteBlockFunction byteBlocks;  // kByteMasks: the kernel's byte blocks, asked for inline
};

// The parts of OpenMatchCursor and CloseMatchCursor that a short record in
// modes 0..4 never needs: mode 5's scratch buffers (obtained with the fold
// mask filled, false with nothing held when either is missing; released),
// and the scan state of a path past the short one.
bool ObtainFoldScratch(MatchCursor* cursor);
void ReleaseFoldScratch(MatchCursor* cursor);
void StartPathScan(MatchCursor* cursor);

// Sets up a scan: in mode 5 obtains the two scratch buffers (both requested,
// even when the first request fails; a size that does not fit is a failed
// request) and fills the fold mask, then chooses the scan's path and
// prepares the search for it (see scan_path.h; with the scalar twin on a
// source longer than the short path takes that fills the search's skip
// table). The reach only chooses the path: every operation gives the same
// matches whatever it is. Gives false when a scratch buffer is missing;
// nothing is then held and no search was prepared.
//
// Inline with CloseMatchCursor: a short record's opening is a few stores
// and the path's compares.
inline bool OpenMatchCursor(MatchCursor* cursor, const std::uint8_t* source,
                            std::uint32_t sourceLength, const std::uint8_t* pattern,
                            std::uint32_t patternLength, MatchMode mode,
                            ScanReach reach = ScanReach::kWholeSource) {
  cursor->source = source;
  cursor->sourceLength = sourceLength;
  cursor->pattern = pattern;
  cursor->patternLength = patternLength;
  cursor->mode = mode;
  cursor->foldMask = nullptr;
  cursor->candidate = nullptr;
  if (mode == 5 && !ObtainFoldScratch(cursor)) return false;
  cursor->position = 0;
  cursor->pending = 0;
  cursor->pendingBase = 0;
  cursor->exhausted = false;
  cursor->path = ChooseScanPath(&cursor->search, pattern, patternLength, mode, sourceLength, reach);
  // The short path keeps no scan state.
  if (cursor->path != ScanPath::kShortSource) StartPathScan(cursor);
  return true;
}

// Releases the mode 5 scratch buffers; nothing to do in modes 0..4.
inline void CloseMatchCursor(MatchCursor* cursor) {
  if (cursor->mode == 5) ReleaseFoldScratch(cursor);
}

// The next accepted match: true with *match its offset from the source start,
// after which the scan resumes at *match + m; false when there is none, and
// false again on every later call.
bool NextAcceptedMatch(MatchCursor* cursor, std::uint32_t* match);

// The next accepted matches a block at a time: the block's base, with
// *matches their mask (bit i: the match at base + i, at least one bit), or
// the source length when there are none, and again on every later call. The
// paths that walk give whole blocks, the per-hit paths one bit. Gives the
// same matches, in the same order, as NextAcceptedMatch calls in its place,
// and the two may be mixed.
//
// NextAcceptedBlockOfPath serves every path; NextAcceptedBlock itself asks a
// mode 0 one-byte pattern's blocks of the kernel with no call between: the
// copy loop of a replacement asks for them block after block.
std::uint32_t NextAcceptedBlockOfPath(MatchCursor* cursor, MatchMask* matches);

inline std::uint32_t NextAcceptedBlock(MatchCursor* cursor, MatchMask* matches) {
  const std::uint32_t n = cursor->sourceLength;
  const std::uint32_t from = cursor->walk.next;
  if (cursor->path != ScanPath::kByteMasks || cursor->pending != 0 || from >= n) {
    return NextAcceptedBlockOfPath(cursor, matches);
  }
  const std::uint32_t base = cursor->byteBlocks(&cursor->search, cursor->source, n, from, matches);
  if (base == n) return NextAcceptedBlockOfPath(cursor, matches);
  // base < n, so this cannot wrap.
  cursor->walk.next = n - base > kCandidateBlock ? base + kCandidateBlock : n;
  cursor->position = base + HighestBit(*matches) + 1;
  return base;
}

// True when the scan has an accepted match left. Its block is found now and
// kept for the next NextAcceptedBlock or NextAcceptedMatch, so the scan that
// answers is the scan that goes on.
bool AcceptedMatchAhead(MatchCursor* cursor);

// True when there is an occurrence of the exact pattern anywhere in the
// source, on a character boundary or not, with the cursor's own prepared
// search, which stays as it was: for a cursor in mode 0 or 1.
bool AnyRawHit(const MatchCursor* cursor);

// The number of accepted matches from the cursor's position to the source
// end, the cursor then finished: what as many NextAcceptedMatch calls would
// give.
std::uint32_t CountRemainingMatches(MatchCursor* cursor);

// Passes over the next k accepted matches, as k NextAcceptedMatch calls
// would: gives how many there were (fewer than k only when the scan ran
// out, which then is finished) and, when at least one, *lastMatch the
// offset of the last.
std::uint32_t SkipAcceptedMatches(MatchCursor* cursor, std::uint32_t k, std::uint32_t* lastMatch);

// A field's bounds in one scan: passes over the next k accepted matches and
// finds the one after them, as k + 1 NextAcceptedMatch calls would. Gives
// how many of the k there were (fewer only when the scan ran out); when at
// least one, *lastMatch is the last of them; when all k, *nextMatch is the
// match after them, or the source length when there is none.
std::uint32_t SkipToNextMatch(MatchCursor* cursor, std::uint32_t k, std::uint32_t* lastMatch,
                              std::uint32_t* nextMatch);
