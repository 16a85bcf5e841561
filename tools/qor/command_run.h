// One run of a command, shared by the loops that read the inputs
// (string_commands.cpp) and the commands that handle each source
// (commands.cpp): the run's state, what one source gave, and the one record
// of functions by which the loops run each command.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "host/lean_call.h"
#include "tools/qor/command_line.h"
#include "tools/qor/exit_status.h"
#include "tools/qor/field_walk.h"
#include "tools/qor/first_byte_filter.h"
#include "tools/qor/input_reader.h"
#include "tools/qor/output_writer.h"

namespace qor {

class Progress;

// Exact matching is one lasting pattern-check setting, made once for the
// run. The one-shot value 1 would have to be set again before every call,
// and a call made without it would quietly match letters in either case.
inline constexpr std::int32_t kExactForEveryCall = 2;

// One run of a command: fixed once the arguments are host strings, which it
// owns, except for what moves (marked).
struct Run {
  const Options* options = nullptr;
  std::string prefix;  // "qor COMMAND: "
  host::LeanMethods methods;
  HostString* separator = nullptr;  // count, field
  HostString* oldString = nullptr;  // replace, replace-first
  HostString* newString = nullptr;  // replace, replace-first
  FirstByteFilter oldFilter;        // replace, replace-first: lines OLD cannot be in
  std::string outputDelimiter;      // field: the bytes between fields printed
  FieldWalk fieldWalk;              // field: what selects the fields of a source
  std::size_t linesAtOnce = 0;      // bytes of whole lines a line step may take (field, count)
  host::ReusableSource source;      // aimed at each source in turn
  OutputWriter out;                 // standard output, or the file edited in place
  std::size_t workers = 1;          // -j: chunks of lines done at once (chunk_workers.h)
  Progress* progress = nullptr;     // --progress; null without it
  // Moving.
  Failure failure = Failure::None;  // the worst error reported
  std::uint64_t countTotal = 0;     // count --whole: the sum over the inputs

  Run() = default;
  Run(const Run&) = delete;
  Run& operator=(const Run&) = delete;
  ~Run();
};

// What one source gave: written, or the run must stop (message set).
enum class Step { Done, Stop, WriteFailed };

// One input streamed line by line, as a command's line step sees it.
struct LineInput {
  LineReader reader;
  Lines lines;                 // the line just read, and the whole lines after it
  std::string name;            // the input's name in output
  bool standardInput = false;  // for the warning on UTF-8
  // A chunk of the input (-j) counted from 0: gives the lines before it,
  // for a message's line number. Null: the line numbers are the input's.
  std::function<std::uint64_t()> linesBefore;
};

// What one command does, as the loops run it.
struct CommandOps {
  // Makes the host strings of the typed arguments; false with a message.
  bool (*makeArguments)(Run* run, std::string* error);
  // Prepares what the run needs once the library is connected.
  void (*prepare)(Run* run);
  // One call on a one-byte source: its status tells whether the library
  // takes the arguments.
  void (*probe)(Run* run);
  // The lines just read (input->lines); may move the reader's line number.
  Step (*lineStep)(Run* run, LineInput* input, std::string* error);
  // One whole input (--whole), named for the output when name is not
  // empty; null for a command without --whole.
  Step (*wholeStep)(Run* run, std::string_view text, const std::string& name, std::string* error);
  // After the last line of an input; false when a write failed. May be null.
  bool (*inputDone)(Run* run, const LineInput& input);
  // After the last input, when no error stopped the run. May be null.
  void (*runDone)(Run* run, bool severalInputs);
  // Why the library ran out of memory on text (a replacement may be too
  // large for a host string).
  std::string (*outOfMemory)(Run* run, std::string_view text);
  const char* emptyPattern;  // the message for an empty separator, OLD or PATTERN
};

const CommandOps& OpsOf(Command command);

void Report(const Run& run, const std::string& message);

// Counts an error reported, for the exit status.
void Fail(Run* run, Failure failure);

// A name as it appears in output (grep's and count's name columns): as it
// is, unless a control character would reach the terminal.
std::string NameInOutput(const std::string& name);

// Aims the run's source at text.
void Aim(Run* run, std::string_view text);

// Why the library refused, for a status that stops the run; "" for one that
// does not (an empty source is an ordinary empty line).
std::string StatusMessage(Run* run, std::int32_t status, std::string_view text);

bool PutNumber(OutputWriter* out, std::uint64_t value);

}  // namespace qor
