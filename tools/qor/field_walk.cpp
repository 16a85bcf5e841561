// Selecting fields in one pass; see field_walk.h. The restart is exact
// because a match is accepted by where it begins, and the walk over the
// characters resumes at the byte after it, which it takes as the start of a
// character, even after a separator that ends on a lead byte. The mode is
// the same at every call: it follows from the separator and the setting,
// and the tool's setting lasts (exact for every call, or the library's own
// choice), never the one-shot value.
#include "tools/qor/field_walk.h"

#include <cstring>

#include "plugin/status_codes.h"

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
  std::uint64_t number = 1;     // its number
  bool separatorAfter = false;  // an accepted separator begins at end
};

// Finds each field's end by one call of the library on the text from its
// start.
struct LibraryFinder {
  const FieldWalk& walk;
  std::uint32_t separatorLength;

  // Sets the cursor's end; false with the status when the library refuses.
  bool FindEnd(FieldCursor* cursor, std::int32_t* status) const {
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
    // Field 1 runs from the start of rest to the first accepted match, so
    // its length alone says where the match begins.
    const std::size_t length = TextOf(first).size();
    host::ReleaseResult(first);
    if (*status != kStatusOk) return false;
    cursor->end = cursor->start + length;
    cursor->separatorAfter = length < rest.size();
    return true;
  }
};

// The first `byte` in [from, from + size), or null: a plain loop over the
// first few bytes, where most fields of short lines end, and memchr beyond.
const char* FindByte(const char* from, std::size_t size, char byte) {
  constexpr std::size_t kPlainBytes = 8;
  const std::size_t plain = size < kPlainBytes ? size : kPlainBytes;
  for (std::size_t i = 0; i < plain; ++i) {
    if (from[i] == byte) return from + i;
  }
  if (size == plain) return nullptr;
  return static_cast<const char*>(std::memchr(from + plain, byte, size - plain));
}

// Finds each field's end at the next marker byte of a text in which the
// library has put one in place of every accepted separator.
struct MarkerFinder {
  char marker;
  std::uint32_t separatorLength = 1;  // the marker's

  bool FindEnd(FieldCursor* cursor, std::int32_t*) const {
    const std::string_view rest = cursor->text.substr(cursor->start);
    const char* at = FindByte(rest.data(), rest.size(), marker);
    cursor->separatorAfter = at != nullptr;
    cursor->end =
        at == nullptr ? cursor->text.size() : static_cast<std::size_t>(at - cursor->text.data());
    return true;
  }
};

// Writes the fields of the ranges and the end, the text holding a
// separator. asItStands is the text the runs to the end are copied from (the
// text itself, or the same bytes with their own separators), or empty when
// runs are written field by field.
template <typename Finder>
FieldResult WriteRanges(const FieldWalk& walk, const Finder& finder, std::string_view text,
                        std::string_view asItStands, std::string_view end, OutputWriter* out) {
  FieldCursor cursor;
  cursor.text = text;
  std::int32_t status = kStatusOk;
  const auto advance = [&] {
    cursor.start = cursor.end + finder.separatorLength;
    ++cursor.number;
    return finder.FindEnd(&cursor, &status);
  };
  if (!text.empty() && !finder.FindEnd(&cursor, &status)) return {FieldOutcome::Failed, status};
  if (!cursor.separatorAfter) {
    // No separator: the text is written whole, as cut writes it.
    if (walk.onlyDelimited) return {};
    return {PutWithEnd(out, text, end) ? FieldOutcome::Written : FieldOutcome::WriteFailed, 0};
  }
  bool ok = true;
  bool first = true;
  for (const FieldRange& range : walk.ranges) {
    while (cursor.number < range.first) {
      if (!cursor.separatorAfter) {
        return {ok && Put(out, end) ? FieldOutcome::Written : FieldOutcome::WriteFailed, 0};
      }
      if (!advance()) return {FieldOutcome::Failed, status};
    }
    if (!first) ok = Put(out, walk.outputDelimiter) && ok;
    first = false;
    if (!asItStands.empty() && range.last == UINT64_MAX) {
      // The rest of the text as it stands, its separators included.
      ok = PutWithEnd(out, asItStands.substr(cursor.start), end) && ok;
      return {ok ? FieldOutcome::Written : FieldOutcome::WriteFailed, 0};
    }
    for (;;) {
      ok = Put(out, text.substr(cursor.start, cursor.end - cursor.start)) && ok;
      if (cursor.number == range.last || !cursor.separatorAfter) break;
      if (!advance()) return {FieldOutcome::Failed, status};
      ok = Put(out, walk.outputDelimiter) && ok;
    }
    if (!cursor.separatorAfter) break;
  }
  return {ok && Put(out, end) ? FieldOutcome::Written : FieldOutcome::WriteFailed, 0};
}

// A list of one field N: field N itself is one call, and when it is not
// empty it also shows that the text holds the separator (the common case).
// An empty one may also mean a text without it, which field 1 tells.
FieldResult SelectSingle(const FieldWalk& walk, std::string_view text, std::string_view end,
                         OutputWriter* out) {
  const host::LeanMethods& m = *walk.methods;
  host::AimSource(walk.source, text.data(), LengthOf(text));
  const auto single = static_cast<std::int32_t>(walk.singleField);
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
  const LibraryFinder finder{walk, walk.separator->length};
  return WriteRanges(walk, finder, text, walk.copyRuns ? text : std::string_view(), end, out);
}

namespace {

// The run line by line, for a run that holds every marker byte.
FieldResult SelectEachLine(const FieldWalk& walk, std::string_view run, OutputWriter* out,
                           std::uint64_t* lines) {
  std::size_t at = 0;
  FieldResult result;
  while (at < run.size() && result.outcome == FieldOutcome::Written) {
    const std::size_t endAt = run.find(walk.lineEnd, at);
    std::size_t textEnd = endAt;
    if (walk.lineEnd == '\n' && textEnd > at && run[textEnd - 1] == '\r') --textEnd;
    result = SelectFields(walk, run.substr(at, textEnd - at),
                          run.substr(textEnd, endAt + 1 - textEnd), out);
    at = endAt + 1;
    ++*lines;
  }
  return result;
}

}  // namespace

bool SeparatorStaysInLines(std::string_view separator, char lineEnd) {
  return separator.find_first_of(std::string_view("\n\r", 2)) == std::string_view::npos &&
         separator.find(lineEnd) == std::string_view::npos;
}

FieldResult SelectFieldsOfLines(const FieldWalk& walk, std::string_view run, OutputWriter* out,
                                std::uint64_t* lines) {
  *lines = 0;
  std::size_t pick = 0;
  while (pick < kMarkerCount && std::memchr(run.data(), kMarkerBytes[pick], run.size()) != nullptr)
    ++pick;
  if (pick == kMarkerCount) return SelectEachLine(walk, run, out, lines);
  host::AimSource(walk.source, run.data(), LengthOf(run));
  HostString* marked =
      walk.methods->replaceAll(walk.source->string, walk.separator, walk.markers[pick]);
  const std::int32_t status = walk.methods->strError();
  if (status != kStatusOk) {
    host::ReleaseResult(marked);
    return {FieldOutcome::Failed, status};
  }
  const std::string_view text = TextOf(marked);
  const MarkerFinder finder{kMarkerBytes[pick]};
  // A one-byte separator keeps every offset, so a run to the end of a line
  // is copied from the line itself.
  const bool copy = walk.copyRuns && walk.separator->length == 1;
  std::size_t at = 0;
  FieldResult result;
  while (at < text.size() && result.outcome == FieldOutcome::Written) {
    const char* lineEnd =
        static_cast<const char*>(std::memchr(text.data() + at, walk.lineEnd, text.size() - at));
    const std::size_t endAt = static_cast<std::size_t>(lineEnd - text.data());
    std::size_t textEnd = endAt;
    if (walk.lineEnd == '\n' && textEnd > at && text[textEnd - 1] == '\r') --textEnd;
    const std::string_view line = text.substr(at, textEnd - at);
    const std::string_view end = text.substr(textEnd, endAt + 1 - textEnd);
    const std::string_view asItStands = copy ? run.substr(at, textEnd - at) : std::string_view();
    result = WriteRanges(walk, finder, line, asItStands, end, out);
    at = endAt + 1;
    ++*lines;
  }
  host::ReleaseResult(marked);
  return result;
}

}  // namespace qor
