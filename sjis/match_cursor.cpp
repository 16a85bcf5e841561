// The scan over one source: byte hits from the prepared search, rejected
// when they begin on the second byte of a double-byte character (told by the
// lead-byte parity before the hit, counted back no further than the
// position) and, in mode 5, when their uppercased bytes differ from the
// uppercased pattern.
#include "sjis/match_cursor.h"

#include <bit>
#include <cstdlib>
#include <cstring>

#include "sjis/block_counts.h"
#include "sjis/block_walk.h"
#include "sjis/byte_rules.h"
#include "sjis/char_boundary.h"
#include "sjis/prepared_search.h"

namespace {

// A scratch buffer of m + 1 bytes, or null. When m + 1 does not fit in 32
// bits the request fails without asking the heap, so a huge pattern can
// never get a small buffer.
std::uint8_t* ObtainScratch(std::uint32_t m) {
  if (m == UINT32_MAX) return nullptr;
  return static_cast<std::uint8_t*>(std::malloc(std::size_t{m} + 1));
}

void ReleaseScratch(std::uint8_t* buffer) {
  if (buffer != nullptr) std::free(buffer);
}

// The pattern's fold mask: 0x20 at each single-byte letter of its own parse,
// 0 at every other byte (lead bytes, the second bytes of its pairs, and the
// rest). {61 82 61 2C} gives {20 00 00 00}.
void FillFoldMask(std::uint8_t* mask, const std::uint8_t* pattern, std::uint32_t m) {
  std::uint32_t i = 0;
  while (i < m) {
    if (LeadByte(pattern[i]) && i + 1 < m && TrailByte(pattern[i + 1])) {
      mask[i] = 0;
      mask[i + 1] = 0;
      i += 2;
    } else {
      mask[i] = AsciiLetter(pattern[i]) ? 0x20 : 0;
      ++i;
    }
  }
}

// True when the m bytes at h, uppercased as text that starts at h, equal the
// uppercased pattern: when they equal the pattern's bytes exactly, but in
// the case of its single-byte letters. Lead bytes are no letters, and both
// cases of a letter are trail bytes and no lead bytes, so bytes that agree so
// have the pattern's own parse, and uppercasing both gives the same bytes;
// bytes that disagree anywhere else differ after uppercasing too (a pair's
// bytes and every non-letter stay as they are). So no copy is uppercased per
// hit.
bool VerifyHit(const MatchCursor* cursor, std::uint32_t h) {
  const std::uint32_t m = cursor->patternLength;
  const std::uint8_t* candidate = cursor->source + h;
  const std::uint8_t* pattern = cursor->pattern;
  const std::uint8_t* fold = cursor->foldMask;
  for (std::uint32_t i = 0; i < m; ++i) {
    if ((candidate[i] | fold[i]) != (pattern[i] | fold[i])) return false;
  }
  return true;
}

// kShortSource: true when the pattern's bytes are at h, as the mode
// compares them (kMode is the mode, with 2..4 given as 2): exactly, folded,
// or in mode 5 by the verification alone.
template <int kMode>
inline bool ShortMatchAt(const MatchCursor* cursor, std::uint32_t h) {
  const PreparedSearch& search = cursor->search;
  const std::uint8_t* p = cursor->source + h;
  if ((p[0] | search.firstFold) != search.firstWant) return false;
  if constexpr (kMode == 5) return VerifyHit(cursor, h);
  const std::uint32_t m = search.m;
  std::uint32_t i = 1;
  if constexpr (kMode == 2) {
    while (i < m && AsciiUpper(p[i]) == AsciiUpper(search.pattern[i])) ++i;
  } else {
    while (i < m && p[i] == search.pattern[i]) ++i;
  }
  return i == m;
}

// kShortSource: the first accepted match at or after position, or the
// source length. Mode 0 looks at every byte, modes 1..5 at every character
// boundary from position, which are the boundaries the hits are checked
// against on the other paths.
template <int kMode>
std::uint32_t NextShortMatchIn(const MatchCursor* cursor, std::uint32_t position) {
  const std::uint32_t n = cursor->sourceLength;
  const std::uint32_t m = cursor->patternLength;
  for (std::uint32_t h = position; n - h >= m;
       h = kMode == 0 ? h + 1 : StepChar(cursor->source, n, h)) {
    if (ShortMatchAt<kMode>(cursor, h)) return h;
  }
  return n;
}

inline std::uint32_t NextShortMatch(const MatchCursor* cursor, std::uint32_t position) {
  switch (cursor->mode) {
    case 0:
      return NextShortMatchIn<0>(cursor, position);
    case 1:
      return NextShortMatchIn<1>(cursor, position);
    case 5:
      return NextShortMatchIn<5>(cursor, position);
    default:
      return NextShortMatchIn<2>(cursor, position);
  }
}

// NextAcceptedMatch on kShortSource with nothing pending: the match from
// the position, which moves past it, or false with the scan finished. One
// call from NextAcceptedMatch, so that a short record's matches cost no
// hop through the per-hit paths.
template <int kMode>
bool NextShortAccepted(MatchCursor* cursor, std::uint32_t* match) {
  const std::uint32_t h = NextShortMatchIn<kMode>(cursor, cursor->position);
  if (h == cursor->sourceLength) {
    cursor->position = h;
    cursor->exhausted = true;
    return false;
  }
  cursor->position = h + cursor->patternLength;
  *match = h;
  return true;
}

// The accepted matches of kShortSource from the position on, in one loop
// that after a match goes on right after it.
template <int kMode>
std::uint32_t CountShortMatchesIn(const MatchCursor* cursor) {
  const std::uint32_t n = cursor->sourceLength;
  const std::uint32_t m = cursor->patternLength;
  std::uint32_t count = 0;
  std::uint32_t h = cursor->position;
  while (n - h >= m) {
    if (ShortMatchAt<kMode>(cursor, h)) {
      ++count;
      h += m;
    } else {
      h = kMode == 0 ? h + 1 : StepChar(cursor->source, n, h);
    }
  }
  return count;
}

std::uint32_t CountShortMatches(const MatchCursor* cursor) {
  switch (cursor->mode) {
    case 0:
      return CountShortMatchesIn<0>(cursor);
    case 1:
      return CountShortMatchesIn<1>(cursor);
    case 5:
      return CountShortMatchesIn<5>(cursor);
    default:
      return CountShortMatchesIn<2>(cursor);
  }
}

// The next accepted match of a per-hit path, or the source length: hits
// from the path's search, rejected off a boundary and, in mode 5, when the
// verification fails. Moves the position past the match.
std::uint32_t NextCheckedHit(MatchCursor* cursor) {
  const std::uint8_t* source = cursor->source;
  const std::uint32_t length = cursor->sourceLength;
  if (cursor->path == ScanPath::kShortSource) {
    const std::uint32_t h = NextShortMatch(cursor, cursor->position);
    if (h != length) cursor->position = h + cursor->patternLength;
    return h;
  }
  for (;;) {
    // The position is a character boundary in modes 1..5.
    const std::uint32_t position = cursor->position;
    const std::uint32_t h = NextHit(&cursor->search, &cursor->scan, source, length, position);
    if (h == length) return length;
    // Every hit lies wholly inside the source, so h + m <= length.
    if (cursor->mode != 0) {
      if (!HitOnCharBoundary(source, position, h)) {
        // The hit is the second byte of the pair at h - 1; h + 1 is the next
        // boundary.
        cursor->position = h + 1;
        continue;
      }
      if (cursor->mode == 5 && !VerifyHit(cursor, h)) {
        cursor->position = StepChar(source, length, h);
        continue;
      }
    }
    cursor->position = h + cursor->patternLength;
    return h;
  }
}

// The search of a path that walks, with its walk entries filled on the
// first walk.
const PreparedSearch* WalkSearch(MatchCursor* cursor) {
  if (!cursor->walkPrepared) {
    PrepareBlockWalk(&cursor->search, cursor->mode != 0, cursor->foldMask);
    cursor->walkPrepared = true;
  }
  return &cursor->search;
}

// Starts the scan over at the cursor's position, a boundary, with nothing
// pending: after the masks passed over matches without the scan's state.
void RestartAtPosition(MatchCursor* cursor) {
  StartCandidateScan(&cursor->scan, cursor->position);
  StartBlockWalk(&cursor->walk, cursor->position);
  cursor->pending = 0;
}

void Finish(MatchCursor* cursor) {
  cursor->position = cursor->sourceLength;
  cursor->pending = 0;
  cursor->exhausted = true;
}

}  // namespace

bool ObtainFoldScratch(MatchCursor* cursor) {
  const std::uint32_t m = cursor->patternLength;
  // Both requests are made, so that a failing heap sees the same sequence
  // whichever request it refuses.
  std::uint8_t* foldMask = ObtainScratch(m);
  std::uint8_t* candidate = ObtainScratch(m);
  if (foldMask == nullptr || candidate == nullptr) {
    ReleaseScratch(foldMask);
    ReleaseScratch(candidate);
    return false;
  }
  FillFoldMask(foldMask, cursor->pattern, m);
  cursor->foldMask = foldMask;
  cursor->candidate = candidate;
  return true;
}

void ReleaseFoldScratch(MatchCursor* cursor) {
  ReleaseScratch(cursor->foldMask);
  ReleaseScratch(cursor->candidate);
  cursor->foldMask = nullptr;
  cursor->candidate = nullptr;
}

void StartPathScan(MatchCursor* cursor) {
  cursor->walkPrepared = false;
  cursor->byteBlocks =
      cursor->path == ScanPath::kByteMasks ? ByteBlocksOf(&cursor->search) : nullptr;
  RestartAtPosition(cursor);
}

std::uint32_t NextAcceptedBlockOfPath(MatchCursor* cursor, MatchMask* matches) {
  const std::uint32_t length = cursor->sourceLength;
  if (cursor->exhausted) return length;
  std::uint32_t base = cursor->pendingBase;
  CandidateMask found = cursor->pending;
  if (found == 0) {
    if (cursor->path == ScanPath::kByteMasks) {
      // Every byte equal to the pattern's is a match: the byte blocks are
      // the match blocks, with no walk to keep.
      const std::uint32_t from = cursor->walk.next;
      base = from >= length
                 ? length
                 : NextPreparedByteBlock(&cursor->search, cursor->source, length, from, &found);
      // base < length, so this cannot wrap.
      if (base != length) {
        cursor->walk.next = length - base > kCandidateBlock ? base + kCandidateBlock : length;
      }
    } else if (Walks(cursor->path)) {
      base = NextMatchBlock(WalkSearch(cursor), &cursor->walk, cursor->source, length, &found);
    } else {
      base = NextCheckedHit(cursor);
      found = 1;
    }
    if (base == length) {
      Finish(cursor);
      return length;
    }
  }
  cursor->pending = 0;
  cursor->position = base + HighestBit(found) + cursor->patternLength;
  *matches = found;
  return base;
}

bool NextAcceptedMatch(MatchCursor* cursor, std::uint32_t* match) {
  if (cursor->pending == 0) {
    if (cursor->exhausted) return false;
    if (cursor->path == ScanPath::kShortSource) {
      switch (cursor->mode) {
        case 0:
          return NextShortAccepted<0>(cursor, match);
        case 1:
          return NextShortAccepted<1>(cursor, match);
        case 5:
          return NextShortAccepted<5>(cursor, match);
        default:
          return NextShortAccepted<2>(cursor, match);
      }
    }
    if (!Walks(cursor->path)) {
      // One hit at a time: no mask to go through.
      const std::uint32_t h = NextCheckedHit(cursor);
      if (h == cursor->sourceLength) {
        Finish(cursor);
        return false;
      }
      *match = h;
      return true;
    }
    CandidateMask found = 0;
    const std::uint32_t base = NextAcceptedBlock(cursor, &found);
    if (base == cursor->sourceLength) return false;
    cursor->pendingBase = base;
    cursor->pending = found;
  }
  const std::uint32_t h = cursor->pendingBase + LowestBit(cursor->pending);
  cursor->pending &= cursor->pending - 1;
  cursor->position = h + cursor->patternLength;
  *match = h;
  return true;
}

bool AcceptedMatchAhead(MatchCursor* cursor) {
  if (cursor->pending != 0) return true;
  CandidateMask found = 0;
  const std::uint32_t base = NextAcceptedBlock(cursor, &found);
  if (base == cursor->sourceLength) return false;
  cursor->pendingBase = base;
  cursor->pending = found;
  // The counts and skips by masks begin at the position, so it goes back
  // to the first of the matches kept, a boundary; the other paths count
  // the kept matches first.
  if (CountsByMasks(cursor->path)) cursor->position = base + LowestBit(found);
  return true;
}

bool AnyRawHit(const MatchCursor* cursor) {
  const std::uint32_t n = cursor->sourceLength;
  if (cursor->path == ScanPath::kShortSource) {
    // Any hit, on a boundary or not: the first byte and the rest exactly.
    for (std::uint32_t h = 0; n - h >= cursor->patternLength; ++h) {
      if (std::memcmp(cursor->source + h, cursor->pattern, cursor->patternLength) == 0) return true;
    }
    return false;
  }
  return FindPrepared(&cursor->search, cursor->source, n) != n;
}

std::uint32_t CountRemainingMatches(MatchCursor* cursor) {
  if (cursor->exhausted) return 0;
  const std::uint32_t position = cursor->position;
  const std::uint8_t* rest = cursor->source + position;
  const std::uint32_t restLength = cursor->sourceLength - position;
  // The matches kept by AcceptedMatchAhead, or left of a walked block; the
  // masks count them again from the position.
  // (Tested first: without the popcnt instruction a popcount is a call.)
  std::uint32_t count =
      cursor->pending == 0 ? 0 : static_cast<std::uint32_t>(std::popcount(cursor->pending));
  switch (cursor->path) {
    case ScanPath::kByteMasks:
      // Every hit is accepted and one byte long: the matches are the bytes.
      count = CountPreparedByte(&cursor->search, rest, restLength);
      break;
    case ScanPath::kBoundaryMasks:
    case ScanPath::kLeadByteMasks:
      // The position is a boundary, so the count of characters may start there.
      count = CountPreparedOnBoundaries(&cursor->search, rest, restLength);
      break;
    case ScanPath::kBlockWalk:
      count +=
          CountWalkMatches(WalkSearch(cursor), &cursor->walk, cursor->source, cursor->sourceLength);
      break;
    case ScanPath::kShortSource:
      count += CountShortMatches(cursor);
      break;
    case ScanPath::kSkipTable:
    case ScanPath::kCandidates:
      while (NextCheckedHit(cursor) != cursor->sourceLength) ++count;
      break;
  }
  Finish(cursor);
  return count;
}

namespace {

// The k-th (k >= 1) accepted match from the position by the block masks,
// and the one after it: as LocatePreparedHit, in source offsets.
std::uint32_t LocateByMasks(const MatchCursor* cursor, std::uint32_t k, std::uint32_t* found,
                            std::uint32_t* following) {
  const std::uint32_t position = cursor->position;
  const std::uint32_t restLength = cursor->sourceLength - position;
  const bool onBoundaries = cursor->path != ScanPath::kByteMasks;
  std::uint32_t next = 0;
  const std::uint32_t at = LocatePreparedHit(&cursor->search, cursor->source + position, restLength,
                                             onBoundaries, k, found, &next);
  *following = next == restLength ? cursor->sourceLength : position + next;
  return at == restLength ? cursor->sourceLength : position + at;
}

// SkipAcceptedMatches on kBlockWalk (k >= 1, the scan not finished): the
// pending matches first, then the walk's blocks passed over in one call up
// to the one that holds the k-th, whose later matches are left pending, as
// k NextAcceptedMatch calls would leave them.
std::uint32_t SkipWalkedMatches(MatchCursor* cursor, std::uint32_t k, std::uint32_t* lastMatch) {
  std::uint32_t skipped = 0;
  if (cursor->pending != 0) {
    const auto held = static_cast<std::uint32_t>(std::popcount(cursor->pending));
    if (held >= k) {
      std::uint32_t match = 0;
      while (skipped < k && NextAcceptedMatch(cursor, &match)) ++skipped;
      *lastMatch = match;
      return skipped;
    }
    skipped = held;
    *lastMatch = cursor->pendingBase + HighestBit(cursor->pending);
    cursor->pending = 0;
  }
  const std::uint32_t wanted = k - skipped;
  std::uint32_t base = 0;
  CandidateMask found = 0;
  const std::uint32_t passed = SkipWalkMatches(WalkSearch(cursor), &cursor->walk, cursor->source,
                                               cursor->sourceLength, wanted, &base, &found);
  if (passed < wanted) {
    if (passed != 0) *lastMatch = base + HighestBit(found);
    Finish(cursor);
    return skipped + passed;
  }
  // The block's matches before the k-th were passed over too.
  const std::uint32_t before = passed - static_cast<std::uint32_t>(std::popcount(found));
  for (std::uint32_t i = before + 1; i < wanted; ++i) found &= found - 1;
  const std::uint32_t match = base + LowestBit(found);
  *lastMatch = match;
  cursor->pendingBase = base;
  cursor->pending = found & (found - 1);
  cursor->position = match + cursor->patternLength;
  return k;
}

}  // namespace

std::uint32_t SkipAcceptedMatches(MatchCursor* cursor, std::uint32_t k, std::uint32_t* lastMatch) {
  if (k == 0 || cursor->exhausted) return 0;
  if (cursor->path == ScanPath::kBlockWalk) return SkipWalkedMatches(cursor, k, lastMatch);
  if (!CountsByMasks(cursor->path)) {
    std::uint32_t skipped = 0;
    std::uint32_t match = 0;
    while (skipped < k && NextAcceptedMatch(cursor, &match)) {
      ++skipped;
      *lastMatch = match;
    }
    return skipped;
  }
  std::uint32_t found = 0;
  std::uint32_t following = 0;
  std::uint32_t at = LocateByMasks(cursor, k, &found, &following);
  if (found < k) {
    // Fewer than k: the scan is finished, and the last of them is wanted.
    if (found != 0) {
      std::uint32_t again = 0;
      *lastMatch = LocateByMasks(cursor, found, &again, &following);
    }
    Finish(cursor);
    return found;
  }
  // The scan goes on right after the match, as NextAcceptedMatch would: a
  // boundary, or for a lone lead byte the place where its count restarts.
  *lastMatch = at;
  cursor->position = at + cursor->patternLength;
  RestartAtPosition(cursor);
  return k;
}

namespace {

// SkipToNextMatch on kShortSource with nothing pending, in one loop: as k + 1
// NextAcceptedMatch calls would go, each match moving the position past it,
// and the scan finished when it runs out.
template <int kMode>
std::uint32_t SkipShortToNextMatchIn(MatchCursor* cursor, std::uint32_t k, std::uint32_t* lastMatch,
                                     std::uint32_t* nextMatch) {
  const std::uint32_t n = cursor->sourceLength;
  std::uint32_t skipped = 0;
  std::uint32_t position = cursor->position;
  for (;;) {
    const std::uint32_t match = NextShortMatchIn<kMode>(cursor, position);
    if (match == n) {
      Finish(cursor);
      if (skipped == k) *nextMatch = n;
      return skipped;
    }
    position = match + cursor->patternLength;
    if (skipped == k) {
      cursor->position = position;
      *nextMatch = match;
      return skipped;
    }
    ++skipped;
    *lastMatch = match;
  }
}

std::uint32_t SkipShortToNextMatch(MatchCursor* cursor, std::uint32_t k, std::uint32_t* lastMatch,
                                   std::uint32_t* nextMatch) {
  switch (cursor->mode) {
    case 0:
      return SkipShortToNextMatchIn<0>(cursor, k, lastMatch, nextMatch);
    case 1:
      return SkipShortToNextMatchIn<1>(cursor, k, lastMatch, nextMatch);
    case 5:
      return SkipShortToNextMatchIn<5>(cursor, k, lastMatch, nextMatch);
    default:
      return SkipShortToNextMatchIn<2>(cursor, k, lastMatch, nextMatch);
  }
}

}  // namespace

std::uint32_t SkipToNextMatch(MatchCursor* cursor, std::uint32_t k, std::uint32_t* lastMatch,
                              std::uint32_t* nextMatch) {
  const std::uint32_t length = cursor->sourceLength;
  // A finished scan stands at the source's end, so the loop finds nothing.
  if (cursor->path == ScanPath::kShortSource && cursor->pending == 0) {
    return SkipShortToNextMatch(cursor, k, lastMatch, nextMatch);
  }
  if (k == 0 || !CountsByMasks(cursor->path) || cursor->exhausted) {
    const std::uint32_t skipped = SkipAcceptedMatches(cursor, k, lastMatch);
    if (skipped == k && !NextAcceptedMatch(cursor, nextMatch)) *nextMatch = length;
    return skipped;
  }
  std::uint32_t found = 0;
  const std::uint32_t at = LocateByMasks(cursor, k, &found, nextMatch);
  if (found < k) {
    // Rare: the field is missing. The last match there is is asked for.
    return SkipAcceptedMatches(cursor, k, lastMatch);
  }
  *lastMatch = at;
  if (*nextMatch == length) {
    Finish(cursor);
  } else {
    cursor->position = *nextMatch + cursor->patternLength;
    RestartAtPosition(cursor);
  }
  return k;
}
