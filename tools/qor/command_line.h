// The command line of qor: one subcommand, its options and operands, and the
// help texts. Options are parsed by getopt_long, so they follow the GNU
// conventions: they may stand before, between or after the operands, long
// ones may be abbreviated and take --name=VALUE, short ones may be grouped
// (-wi) and take their value attached (-d'|', -f2), and "--" ends them, so
// that a pattern may begin with "-". A single "-" is an operand (standard
// input), never an option.
#pragma once

#include <string>
#include <vector>

#include "tools/qor/field_list.h"

namespace qor {

enum class Command { Count, Field, Replace, ReplaceFirst, Grep };

// What the user asked for. The pattern texts are as typed; they become
// Shift_JIS bytes later (pattern_argument.h).
struct Options {
  Command command = Command::Count;
  bool whole = false;         // each input is one source instead of each line
  bool ignoreCase = false;    // ASCII letters in the patterns match either case
  bool raw = false;           // pattern texts are bytes: no conversion, no escapes
  bool lineBuffered = false;  // flush after each line even when not on a terminal
  std::string pluginPath;     // as given with --plugin; empty: the default
  bool pluginGiven = false;
  std::string separator = "\t";  // count, field
  // field
  FieldList fields;
  std::string outputDelimiter;  // between the fields printed; the separator when not given
  bool outputDelimiterGiven = false;
  bool onlyDelimited = false;   // lines without the separator are not printed
  bool complement = false;      // the fields LIST leaves out are printed instead
  bool zeroTerminated = false;  // lines end with NUL instead of LF
  // replace, replace-first; grep's PATTERN is oldText
  std::string oldText;
  std::string newText;
  bool inPlace = false;
  std::string inPlaceSuffix;  // a backup of each original, when not empty
  // grep
  bool invert = false;                // the lines that do not match
  bool countOnly = false;             // the number of lines selected, per input
  bool lineNumbers = false;           // each line led by its number
  bool quiet = false;                 // nothing printed; the status says
  int withNames = -1;                 // -1: when there are several inputs; 0 never; 1 always
  std::vector<std::string> operands;  // input files
};

enum class ParseOutcome {
  Run,         // options filled
  Help,        // print text to standard output, exit 0
  Version,     // print text to standard output, exit 0
  UsageError,  // print text to standard error, exit 2
};

struct ParseResult {
  ParseOutcome outcome = ParseOutcome::Run;
  std::string text;  // the help or version, or the error line followed by the usage
};

ParseResult ParseCommandLine(int argc, const char* const* argv, Options* options);

// "count", "field", "replace", "replace-first" or "grep".
const char* CommandName(Command command);

}  // namespace qor
