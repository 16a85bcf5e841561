// The replacement's copy loop: the source written into the output buffer
// with the cursor's accepted matches replaced, a batch at a time, the buffer
// enlarged after each full batch, then the tail after the last match.
#pragma once

#include <cstdint>

#include "operations/output_buffer.h"
#include "sjis/engine.h"

// The three texts of one replacement, read once at the start of the call.
struct ReplaceArguments {
  const std::uint8_t* source;
  const std::uint8_t* oldText;
  const std::uint8_t* newText;
  std::uint32_t srcLen;
  std::uint32_t oldLen;
  std::uint32_t newLen;
};

// The cursor's first accepted match: ReplaceText looks for it before it asks
// for the output buffer (an exact old text with no match needs none), and
// the copy begins with it.
struct FirstMatch {
  bool found;
  std::uint32_t offset;  // from the source's start, when found
};

inline FirstMatch FindFirstMatch(MatchCursor* cursor) {
  FirstMatch first = {false, 0};
  first.found = NextAcceptedMatch(cursor, &first.offset);
  return first;
}

// Writes the source into the output buffer with each match the cursor
// accepts replaced by the new text, beginning with first, which the cursor
// has already given: at most the batch limit of them before each
// enlargement, and with firstOnly one batch only. Gives false when an
// enlargement failed; the output buffer has then been released. The bytes
// up to the write offset are the source with the matches replaced; those
// past it may hold anything, except the buffer's last byte, never written.
bool CopyWithReplacements(const ReplaceArguments& args, MatchCursor* cursor, OutputBuffer* output,
                          bool firstOnly, FirstMatch first);
