// The scan over one source: byte hits from the skip-table search, rejected
// when they begin on the second byte of a double-byte character and, in mode
// 5, when their uppercased bytes differ from the uppercased pattern. The walk
// over the source's characters only moves forward.
#include "sjis/match_cursor.h"

#include <cstdlib>
#include <cstring>

#include "sjis/byte_rules.h"
#include "sjis/skip_table.h"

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

// True when the m bytes at h, uppercased as text that starts at h, equal the
// uppercased pattern.
bool VerifyHit(const MatchCursor* cursor, std::uint32_t h) {
  const std::uint32_t m = cursor->patternLength;
  std::memcpy(cursor->candidate, cursor->source + h, m);
  UppercaseSjis(cursor->candidate, m);
  return std::memcmp(cursor->candidate, cursor->foldedPattern, m) == 0;
}

}  // namespace

bool OpenMatchCursor(MatchCursor* cursor, const std::uint8_t* source, std::uint32_t sourceLength,
                     const std::uint8_t* pattern, std::uint32_t patternLength, MatchMode mode,
                     bool skipTableReady) {
  std::uint8_t* foldedPattern = nullptr;
  std::uint8_t* candidate = nullptr;
  if (mode == 5) {
    // Both requests are made, so that a failing heap sees the same sequence
    // whichever request it refuses.
    foldedPattern = ObtainScratch(patternLength);
    candidate = ObtainScratch(patternLength);
    if (foldedPattern == nullptr || candidate == nullptr) {
      ReleaseScratch(foldedPattern);
      ReleaseScratch(candidate);
      return false;
    }
  }

  if (!ExactMode(mode)) {
    BuildFoldedSkipTable(pattern, patternLength);
  } else if (!skipTableReady) {
    BuildSkipTable(pattern, patternLength);
  }

  if (mode == 5) {
    std::memcpy(foldedPattern, pattern, patternLength);
    UppercaseSjis(foldedPattern, patternLength);
  }

  cursor->source = source;
  cursor->sourceLength = sourceLength;
  cursor->pattern = pattern;
  cursor->patternLength = patternLength;
  cursor->mode = mode;
  cursor->foldedPattern = foldedPattern;
  cursor->candidate = candidate;
  cursor->position = 0;
  cursor->exhausted = false;
  return true;
}

void CloseMatchCursor(MatchCursor* cursor) {
  ReleaseScratch(cursor->foldedPattern);
  ReleaseScratch(cursor->candidate);
  cursor->foldedPattern = nullptr;
  cursor->candidate = nullptr;
}

bool NextAcceptedMatch(MatchCursor* cursor, std::uint32_t* match) {
  if (cursor->exhausted) return false;
  const std::uint8_t* source = cursor->source;
  const std::uint32_t length = cursor->sourceLength;
  const std::uint32_t m = cursor->patternLength;
  const bool exact = ExactMode(cursor->mode);

  // The position is a character boundary in modes 1..5; the walker starts
  // there and never goes back.
  std::uint32_t walker = cursor->position;
  for (;;) {
    const std::uint32_t position = cursor->position;
    const std::uint32_t rest = length - position;
    const std::uint32_t offset = exact ? FindExact(source + position, cursor->pattern, rest, m)
                                       : FindFolded(source + position, cursor->pattern, rest, m);
    if (offset == rest) {
      cursor->exhausted = true;
      return false;
    }
    // Every hit lies wholly inside the source, so h + m <= length.
    const std::uint32_t h = position + offset;
    if (cursor->mode != 0) {
      while (walker < h) walker = StepChar(source, length, walker);
      if (walker > h) {
        // The hit begins on the second byte of the character at h - 1.
        cursor->position = walker;
        continue;
      }
      if (cursor->mode == 5 && !VerifyHit(cursor, h)) {
        walker = StepChar(source, length, h);
        cursor->position = walker;
        continue;
      }
    }
    cursor->position = h + m;
    *match = h;
    return true;
  }
}
