// qor_CountFields: one more than the accepted separator matches, the whole
// source scanned. An empty source gives 0 even with an empty separator (the
// source is tested first); an empty separator gives 1.
#include "operations/count_fields.h"

#include "operations/setting_lifetime.h"
#include "plugin/call_status.h"
#include "plugin/host_entry_points.h"
#include "plugin/host_string.h"
#include "sjis/engine.h"

std::int32_t qor_CountFields(HostString* source, HostString* separator) {
  CallStatus = kStatusOk;
  // Both holds are taken before anything of either string is read.
  REALLockString(source);
  REALLockString(separator);
  const std::uint8_t* sourceText = HostStringText(source);
  const std::uint32_t srcLen = HostStringLength(source);
  const std::uint8_t* separatorText = HostStringText(separator);
  const std::uint32_t m = HostStringLength(separator);
  // Unsigned, so that even 2^32 - 1 matches of a one-byte separator cannot
  // overflow; the host's Integer then reads the count modulo 2^32.
  std::uint32_t count = 0;
  MatchMode mode = 0;
  MatchCursor cursor;  // set up by OpenMatchCursor before any use

  if (srcLen == 0) {
    CallStatus = kStatusSourceEmpty;
    goto commonExit;
  }
  if (m == 0) {
    CallStatus = kStatusSeparatorEmpty;
    count = 1;
    goto commonExit;
  }

  mode = ClassifyUnderSetting(separatorText, m);
  if (!OpenMatchCursor(&cursor, sourceText, srcLen, separatorText, m, mode)) {
    CallStatus = kStatusOutOfMemory;
    goto commonExit;
  }
  count = 1 + CountRemainingMatches(&cursor);
  CloseMatchCursor(&cursor);

commonExit:
  REALUnlockString(source);
  REALUnlockString(separator);
  EndOfSetting();
  return static_cast<std::int32_t>(count);
}
