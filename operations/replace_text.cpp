// ReplaceText (qor_ReplaceAll) and qor_Replace: the source copied in batches
// into the output buffer with every, or the first, accepted occurrence of the
// old text replaced. An empty new text deletes the occurrences; an exact old
// text with no raw occurrence at all gives a copy of the source, no buffer.
#include "operations/replace_text.h"

#include "operations/output_buffer.h"
#include "operations/replacement_copy.h"
#include "operations/setting_lifetime.h"
#include "plugin/call_status.h"
#include "plugin/host_entry_points.h"
#include "plugin/host_string.h"
#include "sjis/engine.h"

std::uint8_t ReplaceFirstOnly = 0;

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
  OutputBuffer output;  // set up by ObtainOutputBuffer before any use
  MatchCursor cursor;   // set up by OpenMatchCursor before any use
  bool cursorOpen = false;
  FirstMatch first = {false, 0};
  // qor_Replace stops at the first match. Nothing else writes the flag
  // during the call, so it is read once.
  const bool firstOnly = ReplaceFirstOnly != 0;
  const ScanReach reach = firstOnly ? ScanReach::kFirstMatch : ScanReach::kWholeSource;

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

  mode = ClassifyUnderSetting(args.oldText, args.oldLen);
  if (mode <= 1) {
    // An exact old text needs no scratch memory, so its cursor opens first,
    // and its first match settles the common case of an old text that is
    // not there at all; the copy begins with it. With no match, a raw hit
    // that the scan rejected (mode 1 only: in mode 0 every hit is a match)
    // still goes on to the copy.
    cursorOpen =
        OpenMatchCursor(&cursor, args.source, args.srcLen, args.oldText, args.oldLen, mode, reach);
    first = FindFirstMatch(&cursor);
    if (!first.found && (mode == 0 || !AnyRawHit(&cursor))) {
      CloseMatchCursor(&cursor);
      result = REALBuildString(args.source, args.srcLen);
      goto commonExit;
    }
  }

  if (!ObtainOutputBuffer(&output, args.srcLen, args.oldLen, args.newLen, firstOnly)) {
    if (cursorOpen) CloseMatchCursor(&cursor);
    CallStatus = kStatusOutOfMemory;
    goto commonExit;
  }
  // In mode 5 the cursor's scratch buffers are asked for after the output
  // buffer.
  if (!cursorOpen) {
    if (!OpenMatchCursor(&cursor, args.source, args.srcLen, args.oldText, args.oldLen, mode,
                         reach)) {
      ReleaseOutputBuffer(&output);
      CallStatus = kStatusOutOfMemory;
      goto commonExit;
    }
    first = FindFirstMatch(&cursor);
  }
  if (!CopyWithReplacements(args, &cursor, &output, firstOnly, first)) {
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
  EndOfSetting();
  return result;
}

HostString* qor_Replace(HostString* source, HostString* oldString, HostString* newString) {
  ReplaceFirstOnly = 1;
  HostString* result = ReplaceText(source, oldString, newString);
  ReplaceFirstOnly = 0;
  return result;
}
