// The subcommands on the substitute host; see string_commands.h. Memory stays
// bounded while streaming: the line is a view into the read buffer that the
// one reusable source string points at, and each result is the host's one
// reused result record, written before the next call. A status that means
// the user erred is found before any input is read, by trying the arguments
// once on a one-byte source. An input that cannot be read is reported and
// the others still run; a failed write or a result the library cannot give
// stops the run.
#include "tools/qor/string_commands.h"

#include <unistd.h>

#include <langinfo.h>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

#include "host/lean_call.h"
#include "host/substitute_host.h"
#include "plugin/status_codes.h"
#include "tools/qor/encoding_hint.h"
#include "tools/qor/field_walk.h"
#include "tools/qor/first_byte_filter.h"
#include "tools/qor/in_place.h"
#include "tools/qor/input_reader.h"
#include "tools/qor/library_path.h"
#include "tools/qor/output_writer.h"
#include "tools/qor/pattern_argument.h"
#include "tools/qor/quoting.h"

namespace qor {
namespace {

using host::TextOf;

// Exact matching is one lasting pattern-check setting, made once for the
// run. The one-shot value 1 would have to be set again before every call,
// and a call made without it would quietly match letters in either case.
constexpr std::int32_t kExactForEveryCall = 2;

void Release(HostString* s) {
  if (s != nullptr) host::FreeString(s);
}

// A method's result, given back once it is written.
using host::ReleaseResult;

// How many bytes of whole lines field hands to the library at once: a
// marked copy of them stays in the cache while it is split.
constexpr std::size_t kLinesAtOnce = 256 * 1024;

// From how long a source a replacement's result is written as the host
// builds it instead of being held in the result record.
constexpr std::size_t kResultStraightOut = 1 << 20;

// One run of a command: fixed once the arguments are host strings, which it
// owns, except for what moves (marked).
struct Run {
  const Options* options = nullptr;
  std::string prefix;  // "qor COMMAND: "
  host::LeanMethods methods;
  HostString* separator = nullptr;  // count, field
  HostString* oldString = nullptr;  // replace, replace-first, grep
  HostString* newString = nullptr;  // replace, replace-first
  FirstByteFilter oldFilter;        // replace, replace-first: lines OLD cannot be in
  std::string outputDelimiter;      // field: the bytes between fields printed
  FieldWalk fieldWalk;              // field: what selects the fields of a source
  host::ReusableSource source;      // aimed at each source in turn
  OutputWriter out;                 // standard output, or the file edited in place
  bool withNames = false;           // grep: lines led by the input's name
  // Moving.
  bool failed = false;           // an error was reported: exit status 2
  bool anySelected = false;      // grep: a line was selected
  std::uint64_t countTotal = 0;  // count --whole: the sum over the inputs

  Run() = default;
  Run(const Run&) = delete;
  Run& operator=(const Run&) = delete;
  ~Run() {
    Release(separator);
    Release(oldString);
    Release(newString);
    for (HostString* marker : fieldWalk.markers) Release(marker);
    host::ReleaseSource(&source);
  }
};

void Report(const Run& run, const std::string& message) {
  std::fprintf(stderr, "%s%s\n", run.prefix.c_str(), message.c_str());
}

// A name as it appears in output (grep's and count's name columns): as it is,
// unless a control character would reach the terminal.
std::string NameInOutput(const std::string& name) {
  for (char c : name) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return QuoteName(name);
  }
  return name;
}

std::uint32_t LengthOf(std::string_view text) {
  return static_cast<std::uint32_t>(text.size());
}

void Aim(Run* run, std::string_view text) {
  host::AimSource(&run->source, text.data(), LengthOf(text));
}

// Why the library refused, for a status that stops the run; "" for one that
// does not (an empty source is an ordinary empty line). For -108 from a
// replacement the size the result would have tells a result too large for a
// host string from a lack of memory.
std::string StatusMessage(Run* run, std::int32_t status, std::string_view text) {
  switch (status) {
    case kStatusOk:
    case kStatusSourceEmpty:
      return {};
    case kStatusSeparatorEmpty:
      return run->options->command == Command::Grep
                 ? "PATTERN is empty: there is nothing to look for"
                 : "the separator is empty; give one with -d SEP";
    case kStatusSearchTextEmpty:
      return "OLD is empty: there is nothing to look for";
    case kStatusOutOfMemory:
      break;
    default:
      return "the library reported status " + std::to_string(status);
  }
  const Command command = run->options->command;
  if (command != Command::Replace && command != Command::ReplaceFirst) {
    return OutOfMemoryMessage(text.size(), 0, 0, 0);
  }
  Aim(run, text);
  const auto fields =
      static_cast<std::uint32_t>(run->methods.countFields(run->source.string, run->oldString));
  std::uint64_t matches = fields > 0 ? fields - 1 : 0;
  if (command == Command::ReplaceFirst && matches > 1) matches = 1;
  return OutOfMemoryMessage(text.size(), matches, run->oldString->length, run->newString->length);
}

// Whether the status of the call just made stops the run, the message then
// in *error. The statuses of an ordinary line are told apart first, so a
// line costs no message string.
bool Stops(Run* run, std::int32_t status, std::string_view text, std::string* error) {
  if (status == kStatusOk || status == kStatusSourceEmpty) return false;
  *error = StatusMessage(run, status, text);
  return !error->empty();
}

bool PutNumber(OutputWriter* out, std::uint64_t value) {
  char digits[24];
  const auto converted = std::to_chars(digits, digits + sizeof digits, value);
  return Put(out, std::string_view(digits, static_cast<std::size_t>(converted.ptr - digits)));
}

// What one source gave: written, or the run must stop (message set).
enum class Step { Done, Stop, WriteFailed };

// Writes a result and the line end, gives the result back, and ends the
// output line.
bool PutResultAndEnd(Run* run, HostString* result, std::string_view end) {
  const bool ok = PutWithEnd(&run->out, TextOf(result), end);
  ReleaseResult(result);
  return ok && EndLine(&run->out);
}

Step CountSource(Run* run, std::string_view text, const std::string& name, std::string* error) {
  Aim(run, text);
  const auto count =
      static_cast<std::uint32_t>(run->methods.countFields(run->source.string, run->separator));
  if (Stops(run, run->methods.strError(), text, error)) return Step::Stop;
  bool ok = PutNumber(&run->out, count);
  if (!name.empty()) ok = ok && Put(&run->out, " ") && Put(&run->out, name);
  run->countTotal += count;
  return ok && Put(&run->out, "\n") && EndLine(&run->out) ? Step::Done : Step::WriteFailed;
}

// field: the fields of the list, as cut selects them.
Step FieldSource(Run* run, std::string_view text, std::string_view end, std::string* error) {
  const FieldResult result = SelectFields(run->fieldWalk, text, end, &run->out);
  if (result.outcome == FieldOutcome::Failed) {
    *error = StatusMessage(run, result.status, text);
    return Step::Stop;
  }
  if (result.outcome == FieldOutcome::WriteFailed) return Step::WriteFailed;
  return EndLine(&run->out) ? Step::Done : Step::WriteFailed;
}

// The end a field line is printed with: its own, or for a last line without
// one the line end, as cut gives it.
std::string_view LineEndPrinted(const FieldWalk& walk, const Line& line) {
  return line.end.empty() ? std::string_view(&walk.lineEnd, 1) : line.end;
}

// field on whole lines at once, each ending in the line end; *lineNumber,
// the first line's, moves to the last line's.
Step FieldLines(Run* run, std::string_view bytes, std::uint64_t* lineNumber, std::string* error) {
  std::uint64_t lines = 0;
  const FieldResult result = SelectFieldsOfLines(run->fieldWalk, bytes, &run->out, &lines);
  if (lines > 0) *lineNumber += lines - 1;
  if (result.outcome == FieldOutcome::Failed) {
    *error = StatusMessage(run, result.status, bytes);
    return Step::Stop;
  }
  if (result.outcome == FieldOutcome::WriteFailed) return Step::WriteFailed;
  return EndLine(&run->out) ? Step::Done : Step::WriteFailed;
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
    return PutWithEnd(&run->out, text, end) && EndLine(&run->out) ? Step::Done : Step::WriteFailed;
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
  return PutResultAndEnd(run, result, end) ? Step::Done : Step::WriteFailed;
}

// grep: whether the line holds an accepted match (more than one field).
Step GrepSource(Run* run, std::string_view text, std::string_view end, const std::string& name,
                std::uint64_t lineNumber, std::uint64_t* selected, std::string* error) {
  const Options& options = *run->options;
  Aim(run, text);
  const auto fields =
      static_cast<std::uint32_t>(run->methods.countFields(run->source.string, run->oldString));
  if (Stops(run, run->methods.strError(), text, error)) return Step::Stop;
  if ((fields > 1) == options.invert) return Step::Done;
  ++*selected;
  run->anySelected = true;
  if (options.quiet || options.countOnly) return Step::Done;
  bool ok = true;
  if (run->withNames) ok = Put(&run->out, name) && Put(&run->out, ":");
  if (options.lineNumbers) ok = ok && PutNumber(&run->out, lineNumber) && Put(&run->out, ":");
  // grep ends every line it prints, the last one of an input included.
  ok = ok && Put(&run->out, text) && Put(&run->out, end.empty() ? "\n" : end) && EndLine(&run->out);
  return ok ? Step::Done : Step::WriteFailed;
}

// The name of an input in grep's and count's output.
std::string OutputName(const Input& input) {
  if (input.standardInput) return "(standard input)";
  return NameInOutput(input.name);
}

// Streams one input line by line. False when the run must stop: a write
// failed, or the library could not give a result.
bool RunLines(Run* run, const Input& input, const OpenedInput& opened) {
  const Options& options = *run->options;
  LineReader reader;
  reader.fd = opened.fd;
  reader.chunk = opened.regular ? kFileReadChunk : kReadChunk;
  const std::string quoted = QuoteName(input.name);
  const std::string name = OutputName(input);
  std::uint64_t selected = 0;
  // field takes the lines the buffer holds at once, when it may.
  const bool linesAtOnce =
      options.command == Command::Field && run->fieldWalk.markers[0] != nullptr;
  reader.lineEnd = run->fieldWalk.lineEnd;
  Lines lines;
  Line& line = lines.first;
  std::string error;
  bool keepGoing = true;
  for (;;) {
    const ReadResult read = linesAtOnce ? NextLines(&reader, kLinesAtOnce, &lines, &error)
                                        : NextLine(&reader, &line, &error);
    if (read == ReadResult::End) break;
    if (read == ReadResult::Error) {
      Report(*run, quoted + ": " + error);
      run->failed = true;
      break;
    }
    if (reader.lineNumber == 1 && LooksLikeUtf8(FirstBytes(reader).substr(0, kReadChunk))) {
      Report(*run, Utf8Warning(quoted));
    }
    Step step = Step::Done;
    switch (options.command) {
      case Command::Count:
        step = CountSource(run, line.text, {}, &error);
        break;
      case Command::Field:
        step = linesAtOnce && !line.end.empty() && lines.bytes.size() <= kLinesAtOnce
                   ? FieldLines(run, lines.bytes, &reader.lineNumber, &error)
                   : FieldSource(run, line.text, LineEndPrinted(run->fieldWalk, line), &error);
        break;
      case Command::Replace:
      case Command::ReplaceFirst:
        step = ReplaceSource(run, line.text, line.end, &error);
        break;
      case Command::Grep:
        step = GrepSource(run, line.text, line.end, name, reader.lineNumber, &selected, &error);
        if (options.quiet && run->anySelected) return false;
        break;
    }
    if (step == Step::Stop) {
      Report(*run, quoted + ": line " + std::to_string(reader.lineNumber) + ": " + error);
      run->failed = true;
      keepGoing = false;
      break;
    }
    if (step == Step::WriteFailed) return false;
  }
  if (options.command == Command::Grep && options.countOnly && !options.quiet) {
    bool ok = true;
    if (run->withNames) ok = Put(&run->out, name) && Put(&run->out, ":");
    ok = ok && PutNumber(&run->out, selected) && Put(&run->out, "\n") && EndLine(&run->out);
    if (!ok) return false;
  }
  return keepGoing;
}

// The whole input as one source.
bool RunWhole(Run* run, const Input& input, const OpenedInput& opened, bool severalInputs) {
  const std::string quoted = QuoteName(input.name);
  std::vector<char> bytes;
  std::string error;
  if (!ReadWhole(opened.fd, kMaxSourceLength, &bytes, &error)) {
    Report(*run, quoted + ": " + error);
    run->failed = true;
    return true;
  }
  const std::string_view text(bytes.data() + 1, bytes.size() - 1);
  if (LooksLikeUtf8(text.substr(0, kReadChunk))) Report(*run, Utf8Warning(quoted));
  Step step = Step::Done;
  switch (run->options->command) {
    case Command::Count:
      // Named as wc names them: "-" for standard input.
      step =
          CountSource(run, text, severalInputs ? NameInOutput(input.name) : std::string(), &error);
      break;
    case Command::Field:
      step = FieldSource(run, text, {}, &error);
      break;
    case Command::Replace:
    case Command::ReplaceFirst:
      step = ReplaceSource(run, text, {}, &error);
      break;
    case Command::Grep:
      break;  // grep has no --whole
  }
  if (step == Step::Stop) {
    Report(*run, quoted + ": " + error);
    run->failed = true;
    return false;
  }
  return step != Step::WriteFailed;
}

// Makes the pattern texts host strings; false with a message.
bool MakeArguments(const Options& options, Run* run, std::string* error) {
  const ArgumentCodeset codeset = CodesetOfArguments(nl_langinfo(CODESET));
  std::string bytes;
  const auto convert = [&](const std::string& typed, const char* what) {
    return ArgumentBytes(typed, options.raw, what, &bytes, error, codeset);
  };
  switch (options.command) {
    case Command::Count:
    case Command::Field:
      if (!convert(options.separator, "the separator")) return false;
      // As cut takes -d '': the NUL byte.
      if (options.command == Command::Field && bytes.empty()) bytes.assign(1, '\0');
      run->separator = host::NewString(bytes);
      run->outputDelimiter = bytes;
      if (options.outputDelimiterGiven) {
        if (!convert(options.outputDelimiter, "the output delimiter")) return false;
        run->outputDelimiter = bytes;
      }
      return true;
    case Command::Grep:
      if (!convert(options.oldText, "PATTERN")) return false;
      run->oldString = host::NewString(bytes);
      return true;
    case Command::Replace:
    case Command::ReplaceFirst:
      if (!convert(options.oldText, "OLD")) return false;
      run->oldString = host::NewString(bytes);
      run->oldFilter = MakeFirstByteFilter(bytes, options.ignoreCase);
      if (!convert(options.newText, "NEW")) return false;
      run->newString = host::NewString(bytes);
      return true;
  }
  return true;
}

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
  }
}

// Loads the library and takes its methods; false with a message.
bool ConnectLibrary(const Options& options, const char* argv0, Run* run, std::string* error) {
  std::string path = options.pluginPath;
  if (options.pluginGiven) {
    if (!CheckPluginArgument(path, error)) return false;
  } else if (!DefaultLibraryPath(argv0, &path, error)) {
    return false;
  }
  if (!host::LoadPluginFile(path, /*freshCopy=*/false, error)) return false;
  if (!host::PrepareLeanMethods(&run->methods, error)) {
    *error = path + " is not the qorsjis library: " + *error;
    return false;
  }
  return true;
}

// Tries the arguments on a one-byte source: the library tests its arguments
// in the same way whatever the source holds, once it is not empty, so an
// argument it refuses is reported before any output is written.
bool CheckArgumentsWithLibrary(Run* run, std::string* error) {
  static const char kProbe[] = " x";
  const std::string_view text(kProbe + 1, 1);
  Aim(run, text);
  HostString* result = nullptr;
  switch (run->options->command) {
    case Command::Count:
    case Command::Field:
      run->methods.countFields(run->source.string, run->separator);
      break;
    case Command::Grep:
      run->methods.countFields(run->source.string, run->oldString);
      break;
    case Command::Replace:
    case Command::ReplaceFirst:
      result = run->methods.replaceAll(run->source.string, run->oldString, run->newString);
      break;
  }
  ReleaseResult(result);
  *error = StatusMessage(run, run->methods.strError(), text);
  return error->empty();
}

// One input, opened once, read to its end and closed. False when the run
// must stop.
bool RunInput(Run* run, const Input& input, bool severalInputs) {
  const Options& options = *run->options;
  const std::string quoted = QuoteName(input.name);
  OpenedInput opened;
  std::string reason;
  if (!OpenInput(input, &opened, &reason)) {
    Report(*run, quoted + ": " + reason);
    run->failed = true;
    return true;
  }
  if (!options.inPlace && IsStandardOutput(opened)) {
    Report(*run, quoted + ": input file is output file");
    run->failed = true;
    CloseInput(input, &opened);
    return true;
  }
  if (!options.inPlace) {
    const bool keepGoing =
        options.whole ? RunWhole(run, input, opened, severalInputs) : RunLines(run, input, opened);
    CloseInput(input, &opened);
    return keepGoing;
  }

  // In place: the output goes to a new file beside the input, which
  // replaces it only when everything went well.
  std::string error;
  InPlaceFile file;
  if (input.standardInput) {
    Report(*run, "standard input cannot be edited in place");
    run->failed = true;
    return true;
  }
  if (!BeginInPlace(input.name, opened.fd, &file, &error)) {
    Report(*run, error);
    run->failed = true;
    CloseInput(input, &opened);
    return true;
  }
  const OutputWriter standardOutput = run->out;
  run->out = OutputWriter{};
  run->out.fd = file.fd;
  const bool failedBefore = run->failed;
  run->failed = false;
  bool keepGoing =
      options.whole ? RunWhole(run, input, opened, false) : RunLines(run, input, opened);
  CloseInput(input, &opened);
  const bool written = keepGoing && !run->failed && Flush(&run->out);
  if (!written && run->out.error != 0) {
    Report(*run, QuoteName(file.tempPath) + ": " + std::strerror(run->out.error) + "; " + quoted +
                     " is unchanged");
    keepGoing = true;  // the next file may still be edited
  }
  if (!written) {
    AbandonInPlace(&file);
    run->failed = true;
  } else if (!FinishInPlace(&file, options.inPlaceSuffix, &error)) {
    Report(*run, error + "; " + quoted + " is unchanged");
    run->failed = true;
  }
  run->failed = run->failed || failedBefore;
  run->out = standardOutput;
  return keepGoing;
}

}  // namespace

std::string OutOfMemoryMessage(std::uint64_t sourceLength, std::uint64_t matches,
                               std::uint32_t oldLength, std::uint32_t newLength) {
  // Every match has OLD's length, folded or not, so the size is exact.
  const std::int64_t grows =
      static_cast<std::int64_t>(newLength) - static_cast<std::int64_t>(oldLength);
  const std::int64_t size =
      static_cast<std::int64_t>(sourceLength) + static_cast<std::int64_t>(matches) * grows;
  if (size > static_cast<std::int64_t>(kMaxSourceLength)) {
    return "the result would be " + std::to_string(size) + " bytes and pass " +
           std::to_string(kMaxSourceLength) + " bytes, the most a host string holds";
  }
  return "the library ran out of memory";
}

int RunCommand(const Options& options, const char* argv0) {
  Run run;
  run.options = &options;
  run.prefix = std::string("qor ") + CommandName(options.command) + ": ";
  std::string error;
  // The typed arguments are judged before the library is even loaded.
  if (!MakeArguments(options, &run, &error) || !ConnectLibrary(options, argv0, &run, &error)) {
    Report(run, error);
    return kExitError;
  }
  run.source = host::MakeReusableSource();
  // Each result is written before the next call, so one record serves.
  host::ReuseResultsFor(&run.source);
  if (!options.ignoreCase) run.methods.checkType(kExactForEveryCall);
  if (options.command == Command::Field) PrepareFieldWalk(&run);
  if (!CheckArgumentsWithLibrary(&run, &error)) {
    Report(run, error);
    return kExitError;
  }

  const std::vector<Input> inputs = InputsOf(options.operands);
  run.withNames = options.withNames == 1 || (options.withNames == -1 && inputs.size() > 1);
  run.out.fd = STDOUT_FILENO;
  run.out.lineBuffered = options.lineBuffered || isatty(STDOUT_FILENO) == 1;
  const bool severalInputs = inputs.size() > 1;
  bool keepGoing = true;
  for (const Input& input : inputs) {
    keepGoing = RunInput(&run, input, severalInputs);
    if (!keepGoing) break;
  }
  if (keepGoing && options.command == Command::Count && options.whole && severalInputs) {
    PutNumber(&run.out, run.countTotal) && Put(&run.out, " total\n");
  }
  const bool quietMatch = options.command == Command::Grep && options.quiet && run.anySelected;
  if (!Flush(&run.out) && !quietMatch) {
    Report(run, std::string("write error: ") + std::strerror(run.out.error));
    return kExitError;
  }
  if (quietMatch) return kExitDone;
  if (run.failed) return kExitError;
  if (options.command == Command::Grep) return run.anySelected ? kExitDone : kExitNoneSelected;
  return kExitDone;
}

}  // namespace qor
