// Selecting fields in one pass; see field_walk.h. The restart is exact
// because a match is accepted by where it begins, and the walk over the
// characters resumes at the byte after it, which it takes as the start of a
// character, even after a separator that ends on a lead byte. The mode is
// the same at every call: it follows from the separator and the setting,
// and the tool's setting lasts (exact for every call, or the library's own
// choice), never the one-shot value.
#include "tools/qor/field_walk.h"

#include "plugin/call_status.h"

namespace qor {
namespace {

using host::TextOf;

std::uint32_t LengthOf(std::string_view text) {
  return static_cast<std::uint32_t>(text.size());
}

// One field of the source and what follows it.
struct FieldCursor {
  std::string_view text;        // the whole source
  std::size_t start = 0;        // where the field begins
  std::size_t end = 0;          // where it ends
  std::uint32_t number = 1;     // its number
  bool separatorAfter = false;  // an accepted separator begins at end
};

// Finds the end of the cursor's field with one call on the text from its
// start; false with the status when the library refuses.
bool FindEnd(const FieldWalk& walk, FieldCursor* cursor, std::int32_t* status) {
  const std::string_view rest = cursor->text.substr(cursor->start);
  if (rest.empty()) {
    // The source ends with a separator: the last field is empty.
    cursor->end = cursor->start;
    cursor->separatorAfter = false;
    return true;
  }
  host::AimSource(walk.source, rest.data(), LengthOf(rest));
  HostString* first = walk.methods->nthField(walk.source->string, walk.separator, 1);
  *status = walk.methods->strError();
  // Field 1 runs from the start of rest to the first accepted match, so its
  // length alone says where the match begins.
  const std::size_t length = TextOf(first).size();
  host::ReleaseResult(first);
  if (*status != kStatusOk) return false;
  cursor->end = cursor->start + length;
  cursor->separatorAfter = length < rest.size();
  return true;
}

// Moves to the next field (the cursor must have a separator after it).
bool Advance(const FieldWalk& walk, FieldCursor* cursor, std::int32_t* status) {
  cursor->start = cursor->end + walk.separator->length;
  ++cursor->number;
  return FindEnd(walk, cursor, status);
}

// A list of one field N: field N itself is one call, and when it is not
// empty it also shows that the text holds the separator (the common case).
// An empty one may also mean a text without it, which field 1 tells.
FieldResult SelectSingle(const FieldWalk& walk, std::string_view text, std::string_view end,
                         OutputWriter* out) {
  const host::LeanMethods& m = *walk.methods;
  host::AimSource(walk.source, text.data(), LengthOf(text));
  const std::uint32_t single = walk.singleField;
  std::int32_t status = kStatusOk;
  if (single >= 2) {
    HostString* field =
        m.nthField(walk.source->string, walk.separator, static_cast<std::int32_t>(single));
    status = m.strError();
    const std::string_view fieldText = TextOf(field);
    if (status == kStatusOk && !fieldText.empty()) {
      const bool ok = PutWithEnd(out, fieldText, end);
      host::ReleaseResult(field);
      return {ok ? FieldOutcome::Written : FieldOutcome::WriteFailed, 0};
    }
    host::ReleaseResult(field);
    if (status != kStatusOk && status != kStatusSourceEmpty) return {FieldOutcome::Failed, status};
  }
  HostString* first = m.nthField(walk.source->string, walk.separator, 1);
  status = m.strError();
  const std::string_view firstText = TextOf(first);
  bool ok = true;
  if (status != kStatusOk && status != kStatusSourceEmpty) {
    host::ReleaseResult(first);
    return {FieldOutcome::Failed, status};
  }
  if (firstText.size() == text.size()) {
    host::ReleaseResult(first);
    if (walk.onlyDelimited) return {};
    ok = PutWithEnd(out, text, end);
  } else if (single == 1) {
    ok = PutWithEnd(out, firstText, end);
    host::ReleaseResult(first);
  } else {
    // The text holds the separator and field N is empty or past the last:
    // an empty field, as cut prints it.
    host::ReleaseResult(first);
    ok = Put(out, end);
  }
  return {ok ? FieldOutcome::Written : FieldOutcome::WriteFailed, 0};
}

}  // namespace

bool SeparatorsStandAsDelimiter(std::string_view separator, std::string_view outputDelimiter,
                                bool ignoreCase) {
  if (separator != outputDelimiter) return false;
  if (!ignoreCase) return true;
  for (const char c : separator) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return false;
  }
  return true;
}

FieldResult SelectFields(const FieldWalk& walk, std::string_view text, std::string_view end,
                         OutputWriter* out) {
  if (walk.singleField != 0) return SelectSingle(walk, text, end, out);
  FieldCursor cursor;
  cursor.text = text;
  std::int32_t status = kStatusOk;
  if (!text.empty() && !FindEnd(walk, &cursor, &status)) return {FieldOutcome::Failed, status};
  if (!cursor.separatorAfter) {
    // No separator: the text is written whole, as cut writes it.
    if (walk.onlyDelimited) return {};
    return {PutWithEnd(out, text, end) ? FieldOutcome::Written : FieldOutcome::WriteFailed, 0};
  }
  bool ok = true;
  bool first = true;
  for (const FieldRange& range : walk.ranges) {
    while (cursor.number < range.first) {
      if (!cursor.separatorAfter)
        return {ok && Put(out, end) ? FieldOutcome::Written : FieldOutcome::WriteFailed, 0};
      if (!Advance(walk, &cursor, &status)) return {FieldOutcome::Failed, status};
    }
    if (!first) ok = Put(out, walk.outputDelimiter) && ok;
    first = false;
    if (walk.copyRuns && range.last == UINT32_MAX) {
      // The rest of the text as it stands, its separators included.
      return {ok && PutWithEnd(out, text.substr(cursor.start), end) ? FieldOutcome::Written
                                                                    : FieldOutcome::WriteFailed,
              0};
    }
    for (;;) {
      ok = Put(out, text.substr(cursor.start, cursor.end - cursor.start)) && ok;
      if (cursor.number == range.last || !cursor.separatorAfter) break;
      if (!Advance(walk, &cursor, &status)) return {FieldOutcome::Failed, status};
      ok = Put(out, walk.outputDelimiter) && ok;
    }
    if (!cursor.separatorAfter) break;
  }
  return {ok && Put(out, end) ? FieldOutcome::Written : FieldOutcome::WriteFailed, 0};
}

}  // namespace qor
