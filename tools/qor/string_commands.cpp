// The loops that run a command (see string_commands.h), its own steps being
// in commands.cpp. Memory stays bounded while streaming: the line is a view
// into the read buffer that the one reusable source string points at, and
// each result is the host's one reused result record, written before the
// next call. A status that means the user erred is found before any input
// is read, by trying the arguments once on a one-byte source. An input that
// cannot be read is reported and the others still run; a failed write or a
// result the library cannot give stops the run. The exit status is that of
// the worst error (exit_status.h); grep runs in its own loop
// (grep_command.h).
#include "tools/qor/string_commands.h"

#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

#include "host/lean_call.h"
#include "host/substitute_host.h"
#include "tools/qor/chunk_workers.h"
#include "tools/qor/command_run.h"
#include "tools/qor/display_conversion.h"
#include "tools/qor/encoding_hint.h"
#include "tools/qor/grep_command.h"
#include "tools/qor/in_place.h"
#include "tools/qor/input_reader.h"
#include "tools/qor/library_path.h"
#include "tools/qor/output_writer.h"
#include "tools/qor/quoting.h"

namespace qor {
namespace {

// The name of an input in messages: one name for standard input in all of
// them, whether it was named "-" or given by no operand at all.
std::string MessageName(const Input& input) {
  if (input.standardInput) return "standard input";
  return QuoteName(input.name);
}

// The name of an input in grep's and count's output.
std::string OutputName(const Input& input) {
  if (input.standardInput) return "(standard input)";
  return NameInOutput(input.name);
}

// Streams the lines of one input to its end. False when the run must stop:
// a write failed, or the library could not give a result. *readFailed
// tells that a read failed (reported): nothing more of the input is read.
bool StreamLines(Run* run, LineInput* in, const std::string& quoted, bool* readFailed) {
  const CommandOps& ops = OpsOf(run->options->command);
  std::string error;
  for (;;) {
    const ReadResult read = NextLines(&in->reader, run->linesAtOnce, &in->lines, &error);
    if (read == ReadResult::End) break;
    if (read == ReadResult::Error) {
      Report(*run, quoted + ": " + error);
      Fail(run, Failure::Io);
      *readFailed = true;
      break;
    }
    if (run->progress != nullptr) run->progress->Advance(in->lines.bytes.size());
    if (in->reader.lineNumber == 1 && LooksLikeUtf8(FirstBytes(in->reader).substr(0, kReadChunk))) {
      Report(*run, Utf8Warning(quoted, in->standardInput));
    }
    const Step step = ops.lineStep(run, in, &error);
    if (step == Step::WriteFailed) return false;
    if (step == Step::Stop) {
      const std::uint64_t before = in->linesBefore ? in->linesBefore() : 0;
      Report(*run,
             quoted + ": line " + std::to_string(before + in->reader.lineNumber) + ": " + error);
      Fail(run, Failure::Io);
      // What was selected before the line that stopped it still counts.
      if (ops.inputDone != nullptr) ops.inputDone(run, *in);
      return false;
    }
  }
  return ops.inputDone == nullptr || ops.inputDone(run, *in);
}

// One input on many cores: each chunk of lines streamed by a worker as
// StreamLines streams a whole input, its line numbers counted from the
// lines before it. No command has an end of input step in line mode, so
// the chunks need nothing carried from one to the next.
bool RunLinesInChunks(Run* run, const Input& input, const OpenedInput& opened) {
  const std::string quoted = MessageName(input);
  const std::string name = NameInDisplay(run->out, OutputName(input));
  ChunkPlan plan;
  plan.workers = run->workers;
  plan.chunkBytes = ChunkBytes(run->workers);
  plan.lineEnd = run->fieldWalk.lineEnd;
  plan.countLines = true;  // for the line number in a message
  plan.linesAfter = true;  // as the reader counts them
  plan.progress = run->progress;
  const ChunkWork work = [&](const Chunk& chunk, ChunkSummary* summary) {
    LineInput in;
    in.reader.lineEnd = plan.lineEnd;
    in.reader.buffer.Swap(*chunk.bytes);
    in.reader.filled = 1 + chunk.length;
    in.reader.atEnd = true;
    in.reader.lineNumber = chunk.linesBefore;
    // What the input starts with, for the warning on UTF-8.
    in.reader.firstRead = chunk.index == 0 ? chunk.length : 0;
    in.standardInput = input.standardInput;
    in.name = name;
    in.linesBefore = chunk.waitLinesBefore;
    const Failure failedBefore = run->failure;
    Progress* const progress = run->progress;
    run->failure = Failure::None;
    run->progress = nullptr;  // qor counts the chunk once it is written
    bool readFailed = false;
    summary->stopRun = !StreamLines(run, &in, quoted, &readFailed);
    summary->stopInput = readFailed;
    if (!summary->stopRun && !readFailed) {
      summary->lines = in.reader.lineNumber - chunk.linesBefore;
      summary->linesCounted = true;
    }
    summary->failure = static_cast<int>(run->failure);
    summary->writeError = run->out.error;
    run->failure = failedBefore;
    run->progress = progress;
    in.reader.buffer.Swap(*chunk.bytes);
  };
  bool keepGoing = true;
  const ChunkMerge merge = [&](const ChunkSummary& summary) {
    Fail(run, static_cast<Failure>(summary.failure));
    if (summary.stopRun) keepGoing = false;
    return keepGoing && !summary.stopInput;
  };
  std::string error;
  switch (RunInChunks(opened.fd, plan, &run->out, work, merge, &error)) {
    case ChunksEnd::Done:
      return keepGoing;
    case ChunksEnd::ReadError:
      Report(*run, quoted + ": " + error);
      Fail(run, Failure::Io);
      return keepGoing;
    case ChunksEnd::WriteError:
      return false;
    case ChunksEnd::WorkerFailed:
      Report(*run, quoted + ": " + error);
      Fail(run, Failure::Io);
      return false;
  }
  return false;
}

// Streams one input line by line. False when the run must stop: a write
// failed, or the library could not give a result.
bool RunLines(Run* run, const Input& input, const OpenedInput& opened) {
  // Output converted for a person at a terminal, or written line by line,
  // is done on one core.
  if (run->workers > 1 && run->out.display == nullptr && !run->out.lineBuffered) {
    return RunLinesInChunks(run, input, opened);
  }
  LineInput in;
  in.reader.fd = opened.fd;
  in.reader.chunk = opened.regular ? kFileReadChunk : kReadChunk;
  in.reader.lineEnd = run->fieldWalk.lineEnd;
  in.standardInput = input.standardInput;
  in.name = NameInDisplay(run->out, OutputName(input));
  bool readFailed = false;
  return StreamLines(run, &in, MessageName(input), &readFailed);
}

// The whole input as one source.
bool RunWhole(Run* run, const Input& input, const OpenedInput& opened, bool named) {
  const std::string quoted = MessageName(input);
  ReadBuffer bytes;
  std::size_t length = 0;
  std::string error;
  if (!ReadWhole(opened.fd, kMaxSourceLength, &bytes, &length, &error)) {
    Report(*run, quoted + ": " + error);
    Fail(run, Failure::Io);
    return true;
  }
  const std::string_view text(bytes.data() + 1, length);
  if (run->progress != nullptr) run->progress->Advance(length);
  if (LooksLikeUtf8(text.substr(0, kReadChunk)))
    Report(*run, Utf8Warning(quoted, input.standardInput));
  // Named as wc names them: whenever an input was named on the command
  // line, "-" for standard input.
  const std::string name =
      named ? NameInDisplay(run->out, NameInOutput(input.name)) : std::string();
  const Step step = OpsOf(run->options->command).wholeStep(run, text, name, &error);
  if (step == Step::Stop) {
    Report(*run, quoted + ": " + error);
    Fail(run, Failure::Io);
    return false;
  }
  return step != Step::WriteFailed;
}

}  // namespace

bool ConnectLibrary(const Options& options, const char* argv0, host::LeanMethods* methods,
                    std::string* error) {
  std::string path = options.pluginPath;
  if (options.pluginGiven) {
    if (!CheckPluginArgument(path, error)) return false;
  } else if (!DefaultLibraryPath(argv0, &path, error)) {
    return false;
  }
  if (!host::LoadPluginFile(path, /*freshCopy=*/false, error)) return false;
  if (!host::PrepareLeanMethods(methods, error)) {
    *error = path + " is not the qorsjis library: " + *error;
    return false;
  }
  return true;
}

namespace {

// Tries the arguments on a one-byte source: the library tests its arguments
// in the same way whatever the source holds, once it is not empty, so an
// argument it refuses is reported before any output is written.
bool CheckArgumentsWithLibrary(Run* run, std::string* error) {
  static const char kProbe[] = " x";
  const std::string_view text(kProbe + 1, 1);
  Aim(run, text);
  OpsOf(run->options->command).probe(run);
  *error = StatusMessage(run, run->methods.strError(), text);
  return error->empty();
}

// One input, opened once, read to its end and closed. False when the run
// must stop.
bool RunInput(Run* run, const Input& input, bool named) {
  const Options& options = *run->options;
  const std::string quoted = MessageName(input);
  OpenedInput opened;
  std::string reason;
  if (!OpenInput(input, &opened, &reason)) {
    Report(*run, quoted + ": " + reason);
    Fail(run, Failure::Unreadable);
    return true;
  }
  if (!options.inPlace && IsStandardOutput(opened)) {
    Report(*run, quoted + ": input file is output file");
    Fail(run, Failure::Unreadable);
    CloseInput(input, &opened);
    return true;
  }
  if (!options.inPlace) {
    const bool keepGoing =
        options.whole ? RunWhole(run, input, opened, named) : RunLines(run, input, opened);
    CloseInput(input, &opened);
    return keepGoing;
  }

  // In place: the output goes to a new file beside the input, which
  // replaces it only when everything went well.
  std::string error;
  InPlaceFile file;
  if (input.standardInput) {
    Report(*run, "standard input cannot be edited in place");
    Fail(run, Failure::Unreadable);
    return true;
  }
  if (!BeginInPlace(input.name, opened.fd, &file, &error)) {
    Report(*run, error);
    Fail(run, Failure::Io);
    CloseInput(input, &opened);
    return true;
  }
  const OutputWriter standardOutput = run->out;
  run->out = OutputWriter{};
  run->out.fd = file.fd;
  const Failure failedBefore = run->failure;
  run->failure = Failure::None;
  bool keepGoing =
      options.whole ? RunWhole(run, input, opened, false) : RunLines(run, input, opened);
  CloseInput(input, &opened);
  const bool written = keepGoing && run->failure == Failure::None && Flush(&run->out);
  if (!written && run->out.error != 0) {
    Report(*run, QuoteName(file.tempPath) + ": " + std::strerror(run->out.error) + "; " + quoted +
                     " is unchanged");
    keepGoing = true;  // the next file may still be edited
  }
  if (!written) {
    AbandonInPlace(&file);
    Fail(run, Failure::Io);
  } else if (!FinishInPlace(&file, options.inPlaceSuffix, &error)) {
    Report(*run, error + "; " + quoted + " is unchanged");
    Fail(run, Failure::Io);
  }
  Fail(run, failedBefore);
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
  if (options.command == Command::Grep) return RunGrep(options, argv0);
  Run run;
  run.options = &options;
  run.prefix = std::string("qor ") + CommandName(options.command) + ": ";
  std::string error;
  const CommandOps& ops = OpsOf(options.command);
  // The typed arguments are judged before the library is even loaded.
  if (!ops.makeArguments(&run, &error)) {
    Report(run, error);
    return ExitStatusOf(options.command, Failure::Usage);
  }
  if (!ConnectLibrary(options, argv0, &run.methods, &error)) {
    Report(run, error);
    return ExitStatusOf(options.command, Failure::Io);
  }
  run.source = host::MakeReusableSource();
  // Each result is written before the next call, so one record serves.
  host::ReuseResultsFor(&run.source);
  if (!options.ignoreCase) run.methods.checkType(kExactForEveryCall);
  ops.prepare(&run);
  if (!CheckArgumentsWithLibrary(&run, &error)) {
    Report(run, error);
    return ExitStatusOf(options.command, Failure::Usage);
  }

  const std::vector<Input> inputs = InputsOf(options.operands);
  run.out.fd = STDOUT_FILENO;
  run.out.lineBuffered = options.lineBuffered || isatty(STDOUT_FILENO) == 1;
  DisplayConverter display;
  if (!SetUpDisplay(options.convert, STDOUT_FILENO, &display, &run.out, &error)) {
    Report(run, error);
    return ExitStatusOf(options.command, Failure::Io);
  }
  // --whole cannot be cut into chunks: each input is one source.
  if (!options.whole) run.workers = WorkersOf(options.jobs);
  std::optional<Progress> progress;
  if (options.progress) run.progress = &progress.emplace(TotalSizeOf(inputs));
  const bool severalInputs = inputs.size() > 1;
  const bool named = !options.operands.empty();
  bool keepGoing = true;
  for (const Input& input : inputs) {
    keepGoing = RunInput(&run, input, named);
    if (!keepGoing) break;
  }
  if (keepGoing && ops.runDone != nullptr) ops.runDone(&run, severalInputs);
  if (run.progress != nullptr) run.progress->Finish();
  if (!FlushLast(&run.out)) {
    Report(run, std::string("write error: ") + std::strerror(run.out.error));
    return ExitStatusOf(options.command, Failure::Io);
  }
  return ExitStatusOf(options.command, run.failure);
}

}  // namespace qor
