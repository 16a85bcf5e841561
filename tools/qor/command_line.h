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

// When the output is converted from Shift_JIS to the locale's codeset for
// display (--convert=WHEN).
enum class ConvertWhen { Auto, Never, Always };

// What the user asked for. The pattern texts are as typed; they become
// Shift_JIS bytes later (pattern_argument.h).
struct Options {
  Command command = Command::Count;
  bool whole = false;       // each input is one source instead of each line
  bool ignoreCase = false;  // ASCII letters in the patterns match either case
  bool raw = false;         // pattern texts are bytes as typed: no conversion
  bool escapes = false;     // \xNN, \t, \n, \r and \\ in the pattern texts give bytes
  ConvertWhen convert = ConvertWhen::Auto;  // auto: on a terminal not in Shift_JIS
  bool lineBuffered = false;                // flush after each line even when not on a terminal
  std::string pluginPath;                   // as given with --plugin; empty: the default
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
  bool invert = false;                    // the lines that do not match
  bool countOnly = false;                 // the number of lines selected, per input
  bool lineNumbers = false;               // each line led by its number
  bool quiet = false;                     // nothing printed; the status says
  int withNames = -1;                     // -1: when there are several inputs; 0 never; 1 always
  std::vector<std::string> patterns;      // -e, in order; PATTERN when there is neither -e nor -f
  std::vector<std::string> patternFiles;  // -f: one pattern per line
  int listFiles = 0;                      // 1: -l, the inputs with a line selected; 2: -L, without
  bool onlyMatching = false;              // -o: each match on a line of its own
  bool wordRegexp = false;                // -w: matches that are whole words
  bool lineRegexp = false;                // -x: matches that are whole lines
  long long maxCount = -1;                // -m: stop after this many lines selected; -1 never
  bool noMessages = false;                // -s: no message for an input that cannot be read
  long long afterContext = -1;            // -A, -C; -1 not given
  long long beforeContext = -1;           // -B, -C; -1 not given
  bool nullAfterName = false;             // -Z: a NUL byte after each input name
  bool color = false;                     // --color: matches, names and numbers in colour
  std::vector<std::string> operands;      // input files
  // Every command
  long long jobs = 1;     // -j: workers, each on its own chunk of lines; 0 the cores online
  bool progress = false;  // --progress: bytes done, rate and time left on standard error
};

enum class ParseOutcome {
  Run,         // options filled
  Help,        // print text to standard output, exit 0
  Version,     // print text (and the library's version) to standard output, exit 0
  UsageError,  // print text to standard error, exit with the command's usage status
};

struct ParseResult {
  ParseOutcome outcome = ParseOutcome::Run;
  std::string text;  // the help or version, or the error line and where to find help
  // The command the text belongs to, whose exit statuses apply.
  bool commandKnown = false;
  Command command = Command::Count;
};

ParseResult ParseCommandLine(int argc, const char* const* argv, Options* options);

// "count", "field", "replace", "replace-first" or "grep".
const char* CommandName(Command command);

}  // namespace qor
