// The scan over one source: byte hits from the prepared search, rejected
// when they begin on the second byte of a double-byte character (told by the
// lead-byte parity before the hit, counted back no further than the
// position) and, in mode 5, when their uppercased bytes differ from the
// uppercased pattern.
#include "sjis/match_cursor.h"

#include <bit>
#include <cstdlib>

#include "sjis/byte_rules.h"
#include "sjis/char_boundary.h"
#include "sjis/scan_kernels.h"

namespace {

constexpr bool ExactMode(MatchMode mode) {
  return mode <= 1;
}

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

}  // namespace

bool OpenMatchCursor(MatchCursor* cursor, const std::uint8_t* source, std::uint32_t sourceLength,
                     const std::uint8_t* pattern, std::uint32_t patternLength, MatchMode mode) {
  std::uint8_t* foldMask = nullptr;
  std::uint8_t* candidate = nullptr;
  if (mode == 5) {
    // Both requests are made, so that a failing heap sees the same sequence
    // whichever request it refuses.
    foldMask = ObtainScratch(patternLength);
    candidate = ObtainScratch(patternLength);
    if (foldMask == nullptr || candidate == nullptr) {
      ReleaseScratch(foldMask);
      ReleaseScratch(candidate);
      return false;
    }
  }

  PrepareSearch(&cursor->search, pattern, patternLength, !ExactMode(mode));

  if (mode == 5) FillFoldMask(foldMask, pattern, patternLength);
  PrepareBlockWalk(&cursor->search, mode != 0, foldMask);

  cursor->source = source;
  cursor->sourceLength = sourceLength;
  cursor->pattern = pattern;
  cursor->patternLength = patternLength;
  cursor->mode = mode;
  cursor->foldMask = foldMask;
  cursor->candidate = candidate;
  cursor->position = 0;
  StartCandidateScan(&cursor->scan, 0);
  StartBlockWalk(&cursor->walk, 0);
  cursor->walkBase = 0;
  cursor->walkPending = 0;
  cursor->exhausted = false;
  return true;
}

void CloseMatchCursor(MatchCursor* cursor) {
  ReleaseScratch(cursor->foldMask);
  ReleaseScratch(cursor->candidate);
  cursor->foldMask = nullptr;
  cursor->candidate = nullptr;
}

bool NextAcceptedMatch(MatchCursor* cursor, std::uint32_t* match) {
  if (cursor->exhausted) return false;
  const std::uint8_t* source = cursor->source;
  const std::uint32_t length = cursor->sourceLength;
  if (cursor->search.walks) {
    if (cursor->walkPending == 0) {
      cursor->walkBase =
          NextMatchBlock(&cursor->search, &cursor->walk, source, length, &cursor->walkPending);
      if (cursor->walkBase == length) {
        cursor->walkPending = 0;
        cursor->exhausted = true;
        return false;
      }
    }
    const std::uint32_t h =
        cursor->walkBase + static_cast<std::uint32_t>(std::countr_zero(cursor->walkPending));
    cursor->walkPending &= cursor->walkPending - 1;
    cursor->position = h + cursor->patternLength;
    *match = h;
    return true;
  }
  for (;;) {
    // The position is a character boundary in modes 1..5.
    const std::uint32_t position = cursor->position;
    const std::uint32_t h = NextHit(&cursor->search, &cursor->scan, source, length, position);
    if (h == length) {
      cursor->exhausted = true;
      return false;
    }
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
    *match = h;
    return true;
  }
}

std::uint32_t CountRemainingMatches(MatchCursor* cursor) {
  if (cursor->exhausted) return 0;
  const std::uint32_t position = cursor->position;
  const std::uint8_t* rest = cursor->source + position;
  const std::uint32_t restLength = cursor->sourceLength - position;
  std::uint32_t count = 0;
  if (cursor->mode == 0 && cursor->patternLength == 1) {
    // Every hit is accepted and one byte long: the matches are the bytes.
    count = CountPreparedByte(&cursor->search, rest, restLength);
  } else if (cursor->mode >= 1 && cursor->mode <= 4 && CountsOnBoundaries(&cursor->search)) {
    // The position is a boundary, so the count of characters may start there.
    count = CountPreparedOnBoundaries(&cursor->search, rest, restLength);
  } else if (cursor->search.walks) {
    count = static_cast<std::uint32_t>(std::popcount(cursor->walkPending)) +
            CountWalkMatches(&cursor->search, &cursor->walk, cursor->source, cursor->sourceLength);
    cursor->walkPending = 0;
  } else {
    std::uint32_t match = 0;
    while (NextAcceptedMatch(cursor, &match)) ++count;
    return count;
  }
  cursor->position = cursor->sourceLength;
  cursor->exhausted = true;
  return count;
}

std::uint32_t SkipAcceptedMatches(MatchCursor* cursor, std::uint32_t k, std::uint32_t* lastMatch) {
  if (k == 0 || cursor->exhausted) return 0;
  const bool byteCount = cursor->mode == 0 && CountsBytes(&cursor->search);
  const bool boundaryCount =
      cursor->mode >= 1 && cursor->mode <= 4 && CountsOnBoundaries(&cursor->search);
  if (!byteCount && !boundaryCount) {
    std::uint32_t skipped = 0;
    std::uint32_t match = 0;
    while (skipped < k && NextAcceptedMatch(cursor, &match)) {
      ++skipped;
      *lastMatch = match;
    }
    return skipped;
  }
  const std::uint32_t position = cursor->position;
  const std::uint8_t* rest = cursor->source + position;
  const std::uint32_t restLength = cursor->sourceLength - position;
  std::uint32_t found = 0;
  std::uint32_t at = LocatePreparedHit(&cursor->search, rest, restLength, boundaryCount, k, &found);
  if (found < k) {
    // Fewer than k: the scan is finished, and the last of them is wanted.
    cursor->position = cursor->sourceLength;
    cursor->exhausted = true;
    if (found == 0) return 0;
    std::uint32_t again = 0;
    at = LocatePreparedHit(&cursor->search, rest, restLength, boundaryCount, found, &again);
    *lastMatch = position + at;
    return found;
  }
  // The scan goes on right after the match, as NextAcceptedMatch would: a
  // boundary, or for a lone lead byte the place where its count restarts.
  *lastMatch = position + at;
  cursor->position = position + at + cursor->patternLength;
  StartCandidateScan(&cursor->scan, cursor->position);
  StartBlockWalk(&cursor->walk, cursor->position);
  cursor->walkPending = 0;
  return k;
}
