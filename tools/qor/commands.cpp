// The commands, one record of functions each (see command_run.h): how each
// makes its arguments host strings, tests them with the library, and turns
// one source into output. Every source is passed on the host's streaming
// call path, and each result is written before the next call.
#include <langinfo.h>

#include <charconv>
#include <cstdio>

#include "host/substitute_host.h"
#include "plugin/status_codes.h"
#include "tools/qor/command_run.h"
#include "tools/qor/line_ends.h"
#include "tools/qor/pattern_argument.h"
#include "tools/qor/quoting.h"
#include "tools/qor/string_commands.h"

namespace qor {
namespace {

using host::ReleaseResult;
using host::TextOf;

void Release(HostString* s) {
  if (s != nullptr) host::FreeString(s);
}

// How many bytes of whole lines a line step of field or count takes at
// once: field hands them to the library as one source (a marked copy of
// them stays in the cache while it is split), count walks them line by line.
constexpr std::size_t kLinesAtOnce = 256 * 1024;

// From how long a source a replacement's result is written as the host
// builds it instead of being held in the result record.
constexpr std::size_t kResultStraightOut = 1 << 20;

ArgumentRules RulesOf(const Options& options) {
  return {options.raw, options.escapes, CodesetOfArguments(nl_langinfo(CODESET))};
}

// Converts a typed argument to the bytes the library is given.
bool Convert(const Run& run, const std::string& typed, const char* what, std::string* bytes,
             std::string* error) {
  return ArgumentBytes(typed, RulesOf(*run.options), what, bytes, error);
}

// The same for a text that is searched for, which is also checked for a
// lone lead byte at its end; one that holds a newline cannot match inside
// a line, which is worth a warning.
bool ConvertSearched(const Run& run, const std::string& typed, const char* what, std::string* bytes,
                     std::string* error) {
  if (!SearchedArgumentBytes(typed, RulesOf(*run.options), what, bytes, error)) return false;
  if (!run.options->whole) {
    const std::string warning = NewlineWarning(*bytes, typed, what, /*wholeExists=*/true);
    if (!warning.empty()) Report(run, warning);
  }
  return true;
}

// Whether the status of the call just made stops the run, the message then
// in *error. The statuses of an ordinary line are told apart first, so a
// line costs no message string.
inline bool Stops(Run* run, std::int32_t status, std::string_view text, std::string* error) {
  if (status == kStatusOk || status == kStatusSourceEmpty) return false;
  *error = StatusMessage(run, status, text);
  return !error->empty();
}

// Writes a result and the line end, gives the result back, and ends the
// output line.
bool PutResultAndEnd(Run* run, HostString* result, std::string_view end) {
  const bool ok = PutWithEnd(&run->out, TextOf(result), end);
  ReleaseResult(result);
  return ok && EndLine(&run->out);
}

Step Written(bool ok) {
  return ok ? Step::Done : Step::WriteFailed;
}

std::string NoLargerResult(Run*, std::string_view text) {
  return OutOfMemoryMessage(text.size(), 0, 0, 0);
}

// count and field: the separator.
bool MakeSeparator(Run* run, std::string* error) {
  const Options& options = *run->options;
  std::string bytes;
  if (!ConvertSearched(*run, options.separator, "the separator", &bytes, error)) return false;
  // As cut takes -d '': the NUL byte.
  if (options.command == Command::Field && bytes.empty()) bytes.assign(1, '\0');
  run->separator = host::NewString(bytes);
  run->outputDelimiter = bytes;
  if (options.outputDelimiterGiven) {
    if (!Convert(*run, options.outputDelimiter, "the output delimiter", &bytes, error)) {
      return false;
    }
    run->outputDelimiter = bytes;
  }
  return true;
}

void ProbeSeparator(Run* run) {
  run->methods.countFields(run->source.string, run->separator);
}

void NothingToPrepare(Run*) {}

// count -------------------------------------------------------------------

Step CountSource(Run* run, std::string_view text, const std::string& name, std::string* error) {
  Aim(run, text);
  const auto count =
      static_cast<std::uint32_t>(run->methods.countFields(run->source.string, run->separator));
  if (Stops(run, run->methods.strError(), text, error)) return Step::Stop;
  bool ok = PutNumber(&run->out, count);
  if (!name.empty()) ok = ok && Put(&run->out, " ") && Put(&run->out, name);
  run->countTotal += count;
  return Written(ok && Put(&run->out, "\n") && EndLine(&run->out));
}

// The lines of a run of whole lines, each its own source, one call each:
// the number and an LF written before the next call, the reader's line
// number moved to the line that stops the run, or to the last line.
Step CountEachLine(Run* run, LineInput* input, std::string* error) {
  const std::string_view bytes = input->lines.bytes;
  const char lineEnd = input->reader.lineEnd;
  const host::LeanMethods& methods = run->methods;
  std::uint64_t number = input->reader.lineNumber;  // the first line's
  LineEnds ends(bytes, lineEnd);
  const char* from = bytes.data();
  for (const char* at = ends.Next(); at != nullptr; at = ends.Next(), ++number) {
    auto length = static_cast<std::size_t>(at - from);
    // As the reader ends a line: LF or CRLF, or the NUL alone.
    if (lineEnd == '\n' && length > 0 && from[length - 1] == '\r') --length;
    const std::string_view text(from, length);
    host::AimSource(&run->source, from, static_cast<std::uint32_t>(length));
    const auto count =
        static_cast<std::uint32_t>(methods.countFields(run->source.string, run->separator));
    if (Stops(run, methods.strError(), text, error)) {
      input->reader.lineNumber = number;
      return Step::Stop;
    }
    run->countTotal += count;
    if (!PutNumberLine(&run->out, count) || !EndLine(&run->out)) return Step::WriteFailed;
    from = at + 1;
  }
  input->reader.lineNumber = number - 1;
  return Step::Done;
}

// count: a run of whole lines at once; a last line without an end alone.
Step CountLine(Run* run, LineInput* input, std::string* error) {
  if (input->lines.first.end.empty()) return CountSource(run, input->lines.first.text, {}, error);
  return CountEachLine(run, input, error);
}

void PrepareCount(Run* run) {
  run->linesAtOnce = kLinesAtOnce;
}

void CountTotal(Run* run, bool severalInputs) {
  if (run->options->whole && severalInputs) {
    PutNumber(&run->out, run->countTotal) && Put(&run->out, " total\n");
  }
}

// field -------------------------------------------------------------------

void PrepareFieldWalk(Run* run) {
  const Options& options = *run->options;
  FieldWalk& walk = run->fieldWalk;
  walk.methods = &run->methods;
  walk.source = &run->source;
  walk.separator = run->separator;
  const FieldList list = options.complement ? ComplementOf(options.fields) : options.fields;
  walk.ranges = list.ranges;
  // Field numbers past the host's largest Integer are walked to, not asked for.
  const std::uint64_t single = SingleField(list);
  walk.singleField = single <= INT32_MAX ? static_cast<std::uint32_t>(single) : 0;
  walk.lineEnd = options.zeroTerminated ? '\0' : '\n';
  walk.outputDelimiter = run->outputDelimiter;
  walk.copyRuns =
      SeparatorsStandAsDelimiter(TextOf(run->separator), run->outputDelimiter, options.ignoreCase);
  walk.onlyDelimited = options.onlyDelimited;
  if (SeparatorStaysInLines(TextOf(run->separator), walk.lineEnd)) {
    for (std::size_t i = 0; i < kMarkerCount; ++i) {
      walk.markers[i] = host::NewString(std::string_view(&kMarkerBytes[i], 1));
    }
    run->linesAtOnce = kLinesAtOnce;
  }
}

Step FieldStep(Run* run, const FieldResult& result, std::string_view text, std::string* error) {
  if (result.outcome == FieldOutcome::Failed) {
    *error = StatusMessage(run, result.status, text);
    return Step::Stop;
  }
  if (result.outcome == FieldOutcome::WriteFailed) return Step::WriteFailed;
  return Written(EndLine(&run->out));
}

// field: the fields of the list, as cut selects them. A run of whole lines
// goes to the library at once; a last line without an end is printed with
// one, as cut prints it.
Step FieldLine(Run* run, LineInput* input, std::string* error) {
  const Lines& lines = input->lines;
  const FieldWalk& walk = run->fieldWalk;
  if (run->linesAtOnce != 0 && !lines.first.end.empty() && lines.bytes.size() <= run->linesAtOnce) {
    std::uint64_t count = 0;
    const FieldResult result = SelectFieldsOfLines(walk, lines.bytes, &run->out, &count);
    // The reader counted the first line; the others are counted here.
    if (count > 0) input->reader.lineNumber += count - 1;
    return FieldStep(run, result, lines.bytes, error);
  }
  const std::string_view end =
      lines.first.end.empty() ? std::string_view(&walk.lineEnd, 1) : lines.first.end;
  return FieldStep(run, SelectFields(walk, lines.first.text, end, &run->out), lines.first.text,
                   error);
}

Step FieldWhole(Run* run, std::string_view text, const std::string&, std::string* error) {
  return FieldStep(run, SelectFields(run->fieldWalk, text, {}, &run->out), text, error);
}

// replace, replace-first ----------------------------------------------------

bool MakeOldAndNew(Run* run, std::string* error) {
  std::string bytes;
  if (!ConvertSearched(*run, run->options->oldText, "OLD", &bytes, error)) return false;
  run->oldString = host::NewString(bytes);
  run->oldFilter = MakeFirstByteFilter(bytes, run->options->ignoreCase);
  if (!Convert(*run, run->options->newText, "NEW", &bytes, error)) return false;
  run->newString = host::NewString(bytes);
  return true;
}

void ProbeReplace(Run* run) {
  ReleaseResult(run->methods.replaceAll(run->source.string, run->oldString, run->newString));
}

// Where the host puts a long replacement as it builds it: the output.
struct BuiltBytesOut {
  OutputWriter* out;
  bool sent = false;  // the result is written: its record holds no text
};

void PutBuiltBytes(void* context, const char* bytes, std::uint32_t length) {
  auto* to = static_cast<BuiltBytesOut*>(context);
  Put(to->out, std::string_view(bytes, length));
  to->sent = true;
}

Step ReplaceSource(Run* run, std::string_view text, std::string_view end, std::string* error) {
  // A line that cannot hold OLD comes back from the library as it is: it is
  // written as it is, without a call.
  if (!MayHoldMatch(run->oldFilter, text)) {
    return Written(PutWithEnd(&run->out, text, end) && EndLine(&run->out));
  }
  Aim(run, text);
  const ReplaceMethod method =
      run->options->command == Command::Replace ? run->methods.replaceAll : run->methods.replace;
  // A long result goes to the output as the host builds it, so that only
  // the library's copy of it is ever held.
  BuiltBytesOut straightOut{&run->out};
  const bool sink = text.size() >= kResultStraightOut;
  if (sink) host::SendBuiltBytesTo(PutBuiltBytes, &straightOut);
  HostString* result = method(run->source.string, run->oldString, run->newString);
  if (sink) host::SendBuiltBytesTo(nullptr, nullptr);
  if (straightOut.sent) result = nullptr;  // written already; the record is the host's
  if (Stops(run, run->methods.strError(), text, error)) {
    ReleaseResult(result);
    return Step::Stop;
  }
  return Written(PutResultAndEnd(run, result, end));
}

Step ReplaceLine(Run* run, LineInput* input, std::string* error) {
  return ReplaceSource(run, input->lines.first.text, input->lines.first.end, error);
}

Step ReplaceWhole(Run* run, std::string_view text, const std::string&, std::string* error) {
  return ReplaceSource(run, text, {}, error);
}

// For -108 from a replacement the size the result would have tells a result
// too large for a host string from a lack of memory.
std::string ReplacementOutOfMemory(Run* run, std::string_view text) {
  Aim(run, text);
  const auto fields =
      static_cast<std::uint32_t>(run->methods.countFields(run->source.string, run->oldString));
  std::uint64_t matches = fields > 0 ? fields - 1 : 0;
  if (run->options->command == Command::ReplaceFirst && matches > 1) matches = 1;
  return OutOfMemoryMessage(text.size(), matches, run->oldString->length, run->newString->length);
}

const CommandOps kCount = {
    MakeSeparator, PrepareCount,   ProbeSeparator,
    CountLine,     CountSource,    nullptr,
    CountTotal,    NoLargerResult, "the separator is empty; give one with -d SEP"};
const CommandOps kField = {
    MakeSeparator, PrepareFieldWalk, ProbeSeparator,
    FieldLine,     FieldWhole,       nullptr,
    nullptr,       NoLargerResult,   "the separator is empty; give one with -d SEP"};
const CommandOps kReplace = {
    MakeOldAndNew, NothingToPrepare,       ProbeReplace,
    ReplaceLine,   ReplaceWhole,           nullptr,
    nullptr,       ReplacementOutOfMemory, "OLD is empty: there is nothing to look for"};
}  // namespace

Run::~Run() {
  Release(separator);
  Release(oldString);
  Release(newString);
  for (HostString* marker : fieldWalk.markers) Release(marker);
  host::ReleaseSource(&source);
}

const CommandOps& OpsOf(Command command) {
  switch (command) {
    case Command::Count:
      return kCount;
    case Command::Field:
      return kField;
    case Command::Replace:
    case Command::ReplaceFirst:
      return kReplace;
    case Command::Grep:  // runs in its own loop (grep_command.h)
      break;
  }
  return kCount;
}

void Report(const Run& run, const std::string& message) {
  std::fprintf(stderr, "%s%s\n", run.prefix.c_str(), message.c_str());
}

void Fail(Run* run, Failure failure) {
  if (failure > run->failure) run->failure = failure;
}

std::string NameInOutput(const std::string& name) {
  for (char c : name) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return QuoteName(name);
  }
  return name;
}

void Aim(Run* run, std::string_view text) {
  host::AimSource(&run->source, text.data(), static_cast<std::uint32_t>(text.size()));
}

std::string StatusMessage(Run* run, std::int32_t status, std::string_view text) {
  switch (status) {
    case kStatusOk:
    case kStatusSourceEmpty:
      return {};
    case kStatusSeparatorEmpty:
    case kStatusSearchTextEmpty:
      return OpsOf(run->options->command).emptyPattern;
    case kStatusOutOfMemory:
      return OpsOf(run->options->command).outOfMemory(run, text);
    default:
      return "the library reported status " + std::to_string(status);
  }
}

bool PutNumber(OutputWriter* out, std::uint64_t value) {
  char digits[24];
  const auto converted = std::to_chars(digits, digits + sizeof digits, value);
  return Put(out, std::string_view(digits, static_cast<std::size_t>(converted.ptr - digits)));
}

}  // namespace qor
