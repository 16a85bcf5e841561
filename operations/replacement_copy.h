// The replacement's copy loop: the source written into the output buffer
// with the cursor's accepted matches replaced, a batch at a time, the buffer
// enlarged after each full batch, then the tail after the last match.
#pragma once

#include <cstdint>
#include <cstring>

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

// The batch loop of CopyWithReplacements: from the first match, whole
// batches with an enlargement after each, then the tail.
bool CopyInBatches(const ReplaceArguments& args, MatchCursor* cursor, OutputBuffer* output,
                   std::uint32_t first);

// Writes the source into the output buffer with each match the cursor
// accepts replaced by the new text, beginning with first, which the cursor
// has already given: at most the batch limit of them before each
// enlargement, and with firstOnly one batch only. Gives false when an
// enlargement failed; the output buffer has then been released. The bytes
// up to the write offset are the source with the matches replaced; those
// past it may hold anything, except the buffer's last byte, never written.
//
// Inline, with the copy that fits in one batch: qor_Replace's (a batch of
// one match), or a short source's, whose matches, at most one per source
// byte, are fewer than the batch limit. There is no enlargement then, so
// the batch loop has nothing to add: exact copies, match after match, in
// the call itself.
inline bool CopyWithReplacements(const ReplaceArguments& args, MatchCursor* cursor,
                                 OutputBuffer* output, bool firstOnly, FirstMatch first) {
  if (!first.found) {
    // A copy of the source: a mode 1 old text whose raw hits were all
    // rejected, or a folded one that is not there.
    AppendToOutputBuffer(output, args.source, args.srcLen);
    return true;
  }
  // Up to a few dozen bytes the batch loop's set-up costs more than its
  // moves save.
  if (!firstOnly && (args.srcLen > 64 || args.srcLen >= output->batchLimit)) {
    return CopyInBatches(args, cursor, output, first.offset);
  }
  std::uint32_t copyPosition = 0;
  std::uint32_t match = first.offset;
  do {
    AppendToOutputBuffer(output, args.source + copyPosition, match - copyPosition);
    AppendToOutputBuffer(output, args.newText, args.newLen);
    copyPosition = match + args.oldLen;
  } while (!firstOnly && NextAcceptedMatch(cursor, &match));
  // The rest in one call where it is long: its 16-byte moves cost more there.
  const std::uint32_t rest = args.srcLen - copyPosition;
  if (rest > 64) {
    std::memcpy(output->address + output->writeOffset, args.source + copyPosition, rest);
    output->writeOffset += rest;
  } else {
    AppendToOutputBuffer(output, args.source + copyPosition, rest);
  }
  return true;
}
