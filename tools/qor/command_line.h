// The command line of qor: one subcommand, its options and operands, and the
// help texts. Options may stand before, between or after the operands, as
// with GNU tools; "--" ends them, so that a pattern may begin with "-".
// A single "-" is an operand (standard input), never an option.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qor {

enum class Command { Count, Field, Replace, ReplaceFirst };

// What the user asked for. The pattern texts are as typed; they become
// Shift_JIS bytes later (pattern_argument.h). A field number below 1 is
// passed on: the library's status for it becomes the message.
struct Options {
  Command command = Command::Count;
  bool whole = false;                 // each input is one source instead of each line
  bool exact = false;                 // ASCII letters match only in their own case
  bool raw = false;                   // pattern texts are bytes: no conversion, no escapes
  std::string pluginPath;             // empty: the library next to qor
  std::string separator = "\t";       // count, field
  std::int32_t fieldNumber = 0;       // field: any 32-bit value; the library judges it
  bool fieldGiven = false;            // field: -f was given
  std::string oldText;                // replace, replace-first
  std::string newText;                // replace, replace-first
  std::vector<std::string> operands;  // input files
};

enum class ParseOutcome {
  Run,         // options filled
  Help,        // print text to standard output, exit 0
  UsageError,  // print text to standard error, exit 2
};

struct ParseResult {
  ParseOutcome outcome = ParseOutcome::Run;
  std::string text;  // the help, or the error line followed by the usage
};

ParseResult ParseCommandLine(int argc, const char* const* argv, Options* options);

// "count", "field", "replace" or "replace-first".
const char* CommandName(Command command);

}  // namespace qor
