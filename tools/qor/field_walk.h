// The fields of one source that a field list selects, found in one pass.
// Each field is the first field of the text still ahead, asked of the
// library on that text alone, beginning just past the separator that closed
// the field before: the library counts characters afresh from the end of
// every accepted match, so a call on the rest accepts exactly the matches
// that a call on the whole source accepts there, in every mode, and each
// byte is searched once. A run of fields to the end of the source is written
// as it stands when every separator it holds is the output delimiter's bytes.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "host/lean_call.h"
#include "tools/qor/field_list.h"
#include "tools/qor/output_writer.h"

namespace qor {

// What selecting the fields needs, fixed for the run.
struct FieldWalk {
  const host::LeanMethods* methods = nullptr;
  host::ReusableSource* source = nullptr;  // aimed at each text in turn
  HostString* separator = nullptr;         // not empty
  std::vector<FieldRange> ranges;          // sorted, without overlaps (FieldList)
  std::uint32_t singleField = 0;           // the one field of ranges, or 0
  std::string_view outputDelimiter;        // between the fields written
  bool copyRuns = false;       // every accepted separator is the output delimiter's bytes
  bool onlyDelimited = false;  // a source without the separator gives nothing
};

// Whether the fields of a run may be copied with their separators as they
// stand: the delimiter is the separator, and every accepted match holds the
// separator's own bytes (exact matching, or no ASCII letter to fold).
bool SeparatorsStandAsDelimiter(std::string_view separator, std::string_view outputDelimiter,
                                bool ignoreCase);

enum class FieldOutcome {
  Written,      // the fields and the end, or nothing for a line -s leaves out
  Failed,       // the library gave a status that stops the run (in status)
  WriteFailed,  // the output could not be written
};

struct FieldResult {
  FieldOutcome outcome = FieldOutcome::Written;
  std::int32_t status = 0;  // Failed: the status of the call that failed
};

// Writes the selected fields of text, then end, as cut does: the fields
// that exist in the order of the line with the delimiter between them, the
// whole text when it holds no separator (nothing at all with
// onlyDelimited). The text must have a readable byte in front of it.
FieldResult SelectFields(const FieldWalk& walk, std::string_view text, std::string_view end,
                         OutputWriter* out);

}  // namespace qor
