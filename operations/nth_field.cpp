// qor_NthField: the field with a given number, built from the source's own
// bytes after the holds are released. The field-number test comes before the
// source and separator tests; beyond the last field the result is built from
// a null address with length 0, and the scan stops at the field's separator.
#include "operations/nth_field.h"

#include "plugin/call_status.h"
#include "plugin/host_entry_points.h"
#include "plugin/host_string.h"
#include "sjis/engine.h"

HostString* qor_NthField(HostString* source, HostString* separator, std::int32_t fieldNumber) {
  CallStatus = kStatusOk;
  // Both holds are taken before anything of either string is read.
  REALLockString(source);
  REALLockString(separator);
  const std::uint8_t* sourceText = HostStringText(source);
  const std::uint32_t srcLen = HostStringLength(source);
  const std::uint8_t* separatorText = HostStringText(separator);
  const std::uint32_t m = HostStringLength(separator);
  // The result range: the empty string at the source's text unless the scan
  // finds the field or runs out of fields.
  const std::uint8_t* resultStart = sourceText;
  std::uint32_t resultLength = 0;
  MatchMode mode = 0;
  MatchCursor cursor;                       // set up by OpenMatchCursor before any use
  std::int32_t fieldsToPass = fieldNumber;  // at least 1 once the tests pass
  std::uint32_t fieldStart = 0;             // offset just past the last accepted match
  std::uint32_t match = 0;                  // the last match passed over
  std::uint32_t next = 0;                   // the match that ends the field, or srcLen
  std::uint32_t skipped = 0;

  if (fieldNumber < 1) {
    CallStatus = kStatusFieldNumberOutOfRange;
    goto commonExit;
  }
  if (srcLen == 0) {
    CallStatus = kStatusSourceEmpty;
    goto commonExit;
  }
  if (m == 0) {
    CallStatus = kStatusSeparatorEmpty;
    goto commonExit;
  }

  mode = ClassifyPattern(separatorText, m, CheckType);
  // The scan stops at the field's end, most often after a match or two.
  if (!OpenMatchCursor(&cursor, sourceText, srcLen, separatorText, m, mode,
                       ScanReach::kFewMatches)) {
    CallStatus = kStatusOutOfMemory;
    goto commonExit;
  }
  // The field begins after the (fieldNumber - 1)-th match and ends at the
  // next: one scan finds both (block by block where the kernel can).
  skipped = SkipToNextMatch(&cursor, static_cast<std::uint32_t>(fieldNumber - 1), &match, &next);
  fieldsToPass -= static_cast<std::int32_t>(skipped);
  // A match lies wholly inside the source, so this stays <= srcLen.
  if (skipped != 0) fieldStart = match + m;
  if (fieldsToPass == 1 && next != srcLen) {
    fieldsToPass = 0;
    resultStart = sourceText + fieldStart;
    resultLength = next - fieldStart;
  }
  // Rejected hits after the last accepted match only moved the cursor: the
  // last field still begins at fieldStart.
  if (fieldsToPass == 1) {
    resultStart = sourceText + fieldStart;
    resultLength = srcLen - fieldStart;
  } else if (fieldsToPass > 1) {
    resultStart = nullptr;
  }
  CloseMatchCursor(&cursor);

commonExit:
  REALUnlockString(source);
  REALUnlockString(separator);
  ConsumeOneShotCheckType();
  // The host keeps its arguments alive until the method returns, so the
  // source's bytes are still there without a hold.
  return REALBuildString(resultStart, resultLength);
}
