// qor_NthField: the field with a given number, built from the source's own
// bytes after the holds are released. The field-number test comes before the
// source and separator tests; beyond the last field the result is built from
// a null address with length 0, and the scan stops at the field's separator.
#include "operations/nth_field.h"

#include "operations/setting_lifetime.h"
#include "plugin/call_status.h"
#include "plugin/host_entry_points.h"
#include "plugin/host_string.h"
#include "sjis/engine.h"

namespace {

// Where a field lies: its first byte and length. A null start with length 0
// stands for a field beyond the last.
struct FieldRange {
  const std::uint8_t* start;
  std::uint32_t length;
};

// Field fieldNumber (>= 1) of the source under the open cursor, whose
// separator is m bytes. The field begins after the (fieldNumber - 1)-th
// accepted match and ends at the next or at the source's end: one scan finds
// both, and stops at that next match.
FieldRange LocateField(MatchCursor* cursor, const std::uint8_t* sourceText, std::uint32_t m,
                       std::int32_t fieldNumber) {
  std::uint32_t match = 0;  // the last match passed over
  std::uint32_t next = 0;   // the match that ends the field, or the source length
  const auto wanted = static_cast<std::uint32_t>(fieldNumber - 1);
  const std::uint32_t skipped = SkipToNextMatch(cursor, wanted, &match, &next);
  if (skipped < wanted) return {nullptr, 0};  // fewer fields than asked for
  // A match lies wholly inside the source, so the field begins inside it or
  // at its end. Rejected hits after the last accepted match only moved the
  // cursor: the field still begins there, and the last field runs to the
  // source's end (next is then the source's length).
  const std::uint32_t fieldStart = skipped != 0 ? match + m : 0;
  return {sourceText + fieldStart, next - fieldStart};
}

}  // namespace

HostString* qor_NthField(HostString* source, HostString* separator, std::int32_t fieldNumber) {
  CallStatus = kStatusOk;
  // Both holds are taken before anything of either string is read.
  REALLockString(source);
  REALLockString(separator);
  const std::uint8_t* sourceText = HostStringText(source);
  const std::uint32_t srcLen = HostStringLength(source);
  const std::uint8_t* separatorText = HostStringText(separator);
  const std::uint32_t m = HostStringLength(separator);
  // The empty string at the source's text unless the scan finds the field
  // or runs out of fields.
  FieldRange result = {sourceText, 0};
  MatchMode mode = 0;
  MatchCursor cursor;  // set up by OpenMatchCursor before any use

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

  mode = ClassifyUnderSetting(separatorText, m);
  // The scan stops at the field's end, most often after a match or two.
  if (!OpenMatchCursor(&cursor, sourceText, srcLen, separatorText, m, mode,
                       ScanReach::kFewMatches)) {
    CallStatus = kStatusOutOfMemory;
    goto commonExit;
  }
  result = LocateField(&cursor, sourceText, m, fieldNumber);
  CloseMatchCursor(&cursor);

commonExit:
  REALUnlockString(source);
  REALUnlockString(separator);
  EndOfSetting();
  // The host keeps its arguments alive until the method returns, so the
  // source's bytes are still there without a hold.
  return REALBuildString(result.start, result.length);
}
