// ReplaceText (qor_ReplaceAll) and qor_Replace: the source copied in batches
// into the output buffer with every, or the first, accepted occurrence of the
// old text replaced. An empty new text deletes the occurrences; an exact old
// text with no raw occurrence at all gives a copy of the source, no buffer.
#include "operations/replace_text.h"

#include <bit>

#include "operations/output_buffer.h"
#include "plugin/call_status.h"
#include "plugin/host_entry_points.h"
#include "plugin/host_string.h"
#include "sjis/engine.h"

std::uint8_t ReplaceFirstOnly = 0;

namespace {

// The three texts, read once at the start of the call.
struct ReplaceArguments {
  const std::uint8_t* source;
  const std::uint8_t* oldText;
  const std::uint8_t* newText;
  std::uint32_t srcLen;
  std::uint32_t oldLen;
  std::uint32_t newLen;
};

// True when the exact old text occurs anywhere in the source, on a character
// boundary or not. The cursor prepares its own search afterwards.
bool RawOccurrence(const ReplaceArguments& args) {
  PreparedSearch search;
  PrepareSearch(&search, args.oldText, args.oldLen, false);
  return FindPrepared(&search, args.source, args.srcLen) != args.srcLen;
}

// The accepted matches of a mode 0 one-byte old text are its bytes, so a
// vector kernel's block masks give them all: the copy loop walks the bits
// itself, with no call and no scan state per match. Batches, enlargements
// and the bytes written are those of the cursor loop below.
bool CopyWithByteReplacements(const ReplaceArguments& args, MatchCursor* cursor,
                              OutputBuffer* output) {
  const std::uint32_t n = args.srcLen;
  std::uint32_t copyPosition = 0;
  std::uint32_t base = 0;       // the block whose hits are pending
  CandidateMask pending = 0;    // its hits not yet replaced, bit i = base + i
  std::uint32_t nextBlock = 0;  // where the block after it begins
  for (;;) {
    std::uint32_t batchCount = 0;
    while (batchCount < output->batchLimit) {
      if (pending == 0) {
        if (nextBlock >= n) break;
        base = NextPreparedByteBlock(&cursor->search, args.source, n, nextBlock, &pending);
        if (base == n) {
          nextBlock = n;
          break;
        }
        // base < n, so this cannot wrap.
        nextBlock = n - base > kCandidateBlock ? base + kCandidateBlock : n;
      }
      const std::uint32_t match = base + static_cast<std::uint32_t>(std::countr_zero(pending));
      pending &= pending - 1;
      AppendToOutputBuffer(output, args.source + copyPosition, match - copyPosition);
      AppendToOutputBuffer(output, args.newText, args.newLen);
      copyPosition = match + 1;
      ++batchCount;
    }
    if (batchCount < output->batchLimit || ReplaceFirstOnly != 0) break;
    if (output->chunk == 0) continue;
    if (!EnlargeOutputBuffer(output)) return false;
  }
  AppendToOutputBuffer(output, args.source + copyPosition, n - copyPosition);
  return true;
}

// Copies the source into the output with the accepted matches replaced,
// batch after batch, then the tail. Gives false when an enlargement failed;
// the output buffer is then released.
bool CopyWithReplacements(const ReplaceArguments& args, MatchCursor* cursor, OutputBuffer* output) {
  if (cursor->mode == 0 && CountsBytes(&cursor->search)) {
    return CopyWithByteReplacements(args, cursor, output);
  }
  // The first source byte not yet copied: the end of the last match.
  std::uint32_t copyPosition = 0;
  for (;;) {
    std::uint32_t batchCount = 0;
    std::uint32_t match = 0;
    // At the limit the cursor is not asked again before the buffer has grown.
    while (batchCount < output->batchLimit && NextAcceptedMatch(cursor, &match)) {
      AppendToOutputBuffer(output, args.source + copyPosition, match - copyPosition);
      AppendToOutputBuffer(output, args.newText, args.newLen);
      copyPosition = match + args.oldLen;
      ++batchCount;
    }
    // A batch short of its limit ran out of matches; qor_Replace wants one.
    if (batchCount < output->batchLimit || ReplaceFirstOnly != 0) break;
    // NOTE: a buffer that never grows (new text no longer than the old) can
    // reach its limit only on a source of 2 GiB or more; it has no chunk to
    // grow by, and needs none, so the next batch simply begins.
    if (output->chunk == 0) continue;
    if (!EnlargeOutputBuffer(output)) return false;
  }
  AppendToOutputBuffer(output, args.source + copyPosition, args.srcLen - copyPosition);
  return true;
}

}  // namespace

HostString* ReplaceText(HostString* source, HostString* oldString, HostString* newString) {
  CallStatus = kStatusOk;
  // The three holds are taken before anything of the strings is read.
  REALLockString(source);
  REALLockString(oldString);
  REALLockString(newString);

  ReplaceArguments args;
  args.source = HostStringText(source);
  args.oldText = HostStringText(oldString);
  args.newText = HostStringText(newString);
  args.srcLen = HostStringLength(source);
  args.oldLen = HostStringLength(oldString);
  args.newLen = HostStringLength(newString);

  HostString* result = nullptr;
  MatchMode mode = 0;
  OutputBuffer output = {};
  MatchCursor cursor;  // set up by OpenMatchCursor before any use

  if (args.srcLen == 0) {
    CallStatus = kStatusSourceEmpty;
    goto commonExit;
  }
  if (args.oldLen == 0) {
    // The new text is not looked at: there is nothing it could replace.
    result = REALBuildString(args.source, args.srcLen);
    CallStatus = kStatusSearchTextEmpty;
    goto commonExit;
  }

  mode = ClassifyPattern(args.oldText, args.oldLen, CheckType);
  // One search settles the common case of an exact old text that is not
  // there at all. A raw hit that the scan will reject still goes on.
  if (mode <= 1 && !RawOccurrence(args)) {
    result = REALBuildString(args.source, args.srcLen);
    goto commonExit;
  }

  if (!ObtainOutputBuffer(&output, args.srcLen, args.oldLen, args.newLen, ReplaceFirstOnly != 0)) {
    CallStatus = kStatusOutOfMemory;
    goto commonExit;
  }
  if (!OpenMatchCursor(&cursor, args.source, args.srcLen, args.oldText, args.oldLen, mode)) {
    ReleaseOutputBuffer(&output);
    CallStatus = kStatusOutOfMemory;
    goto commonExit;
  }
  if (!CopyWithReplacements(args, &cursor, &output)) {
    CloseMatchCursor(&cursor);
    CallStatus = kStatusOutOfMemory;
    goto commonExit;
  }
  CloseMatchCursor(&cursor);

  // A host that built nothing, or something else, is reported; what it gave
  // is still the result.
  result = REALBuildString(output.address, output.writeOffset);
  if (HostStringLength(result) != output.writeOffset) CallStatus = kStatusOutOfMemory;
  ReleaseOutputBuffer(&output);

commonExit:
  REALUnlockString(source);
  REALUnlockString(oldString);
  REALUnlockString(newString);
  ConsumeOneShotCheckType();
  return result;
}

HostString* qor_Replace(HostString* source, HostString* oldString, HostString* newString) {
  ReplaceFirstOnly = 1;
  HostString* result = ReplaceText(source, oldString, newString);
  ReplaceFirstOnly = 0;
  return result;
}
