// The fields of one source that a field list selects, found in one pass.
// Each field is the first field of the text still ahead, asked of the
// library on that text alone, beginning just past the separator that closed
// the field before: the library counts characters afresh from the end of
// every accepted match, so a call on the rest accepts exactly the matches
// that a call on the whole source accepts there, in every mode, and each
// byte is searched once. A run of fields to the end of the source is written
// as it stands when every separator it holds is the output delimiter's bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string_view>
#include <vector>

#include "host/lean_call.h"
#include "tools/qor/field_list.h"
#include "tools/qor/output_writer.h"

namespace qor {

// The bytes a run of lines may get in place of its separators, in the order
// tried: bytes that text seldom holds.
inline constexpr char kMarkerBytes[] = {'\0', '\xFF', '\xFE', '\xFD', '\x7F', '\x01'};
inline constexpr std::size_t kMarkerCount = std::size(kMarkerBytes);

// What selecting the fields needs, fixed for the run.
struct FieldWalk {
  const host::LeanMethods* methods = nullptr;
  host::ReusableSource* source = nullptr;  // aimed at each text in turn
  HostString* separator = nullptr;         // not empty
  std::vector<FieldRange> ranges;          // sorted, without overlaps (FieldList)
  std::uint32_t singleField = 0;           // the one field of ranges (at most 2^31 - 1), or 0
  std::string_view outputDelimiter;        // between the fields written
  bool copyRuns = false;       // every accepted separator is the output delimiter's bytes
  bool onlyDelimited = false;  // a source without the separator gives nothing
  // Lines at once (SelectFieldsOfLines): the one-byte strings of
  // kMarkerBytes, and the byte that ends a line.
  HostString* markers[kMarkerCount] = {};
  char lineEnd = '\n';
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

// Whether a run of whole lines may be one source: the separator holds no
// byte of a line end (LF and CR, or the NUL that ends a record), so no match
// spans two lines, and none of those bytes is a second byte, so every line
// starts on a character boundary, as it does on its own.
bool SeparatorStaysInLines(std::string_view separator, char lineEnd);

// Writes the fields of a run of lines, each ending in walk.lineEnd, with
// one call: the library replaces every accepted separator by a marker byte
// that the lines do not hold, and the lines and fields are then split at
// their ends and markers. Gives the same output as SelectFields line by
// line (and takes them line by line when the run holds every marker byte).
// *lines is set to the number of lines written.
FieldResult SelectFieldsOfLines(const FieldWalk& walk, std::string_view run, OutputWriter* out,
                                std::uint64_t* lines);

}  // namespace qor
