// Parsing qor's command line and its help texts; see command_line.h. The
// options before the command apply to every command; each command then has
// its own table. getopt_long's own messages are replaced by one line naming
// the option, then the usage of the command.
#include "tools/qor/command_line.h"

#include <getopt.h>
#include <unistd.h>

#include <charconv>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <utility>

#include "tools/qor/quoting.h"
#include "tools/qor/version.h"

namespace qor {
namespace {

// One row per command: the fixed texts that FindCommand, InfoOf, MainHelp and CommandHelp put
// together. The strings are joined as they stand, so each must carry the line ends and indents its
// place calls for. A new command needs a row here and its options in TableOf.
struct CommandInfo {
  Command command;
  // Compared whole by FindCommand, so an abbreviated command is unknown. It also leads the
  // command's error messages, as in "qor field: ...".
  const char* name;
  // CommandHelp adds the newline after it. A second form, as grep has, brings its own newline and
  // the seven spaces that set "qor" under the first one.
  const char* usage;    // after "Usage: qor "
  // No newline at its end: MainHelp adds one after the padded name.
  const char* summary;  // one line, for the overview
  const char* details;  // what the command does, for its help
  // Printed straight after "Options:" and straight before kCaseOption, so it must end with a
  // newline or the next option would run on in its last line.
  const char* ownOptions;
  // The verb belongs to the text, since TextRules goes on with " taken literally" and has no way
  // to tell one name from several.
  const char* patterns;  // "SEP is", "OLD and NEW are": for the conversion rules
  const char* example;
  const char* exitStatus;
};

// The order here is the order of the list in MainHelp, and the first row is what InfoOf falls back
// on. The option texts are written by hand and are not made from TableOf: an option added, renamed
// or dropped there has to be changed here too.
const CommandInfo kCommands[] = {
    {
        .command = Command::Count,
        .name = "count",
        .usage = "count [-d SEP] [OPTION]... [FILE]...",
        .summary = "print the number of fields on each line",
        .details = "Print the number of fields that SEP divides each line into, one number per\n"
                   "line. A line without SEP is one field, an empty line none; a SEP at the\n"
                   "start or end of a line, or two in a row, enclose an empty field. SEP may\n"
                   "not be empty. With --whole, each number is followed by the input's name\n"
                   "when a FILE is given (- for standard input), and with several inputs a\n"
                   "last line gives the total, as wc does.\n",
        .ownOptions =
            "  -d, --delimiter=SEP  the separator (default: TAB)\n"
            "  -w, --whole          count the fields of each whole input, not of each line\n",
        .patterns = "SEP is",
        .example = "  qor count -d'|' records.txt\n",
        .exitStatus = "Exit status: 0 done, 2 error (as awk's).\n",
    },
    {
        .command = Command::Field,
        .name = "field",
        .usage = "field -f LIST [-d SEP] [OPTION]... [FILE]...",
        .summary = "print selected fields of each line",
        .details = "Print the fields of LIST of each line that SEP divides into fields, as cut\n"
                   "does, each line with the end it had. LIST is field numbers counted from 1\n"
                   "and ranges, separated by commas: 2, 1,3, 2-4, 3- (to the last), -2 (1 to\n"
                   "2); each field is printed once, in the order of the line, with the output\n"
                   "delimiter between them. Fields past the last are left out; a line without\n"
                   "SEP is printed whole. Every line printed ends with a line end, the last\n"
                   "one too. -d '' makes the separator the NUL byte, as with cut. LIST is\n"
                   "given once; field numbers go up to 18446744073709551614. A list is taken\n"
                   "in one pass over the line, however many fields it names.\n",
        .ownOptions =
            "  -f, --fields=LIST    the fields to print\n"
            "  -d, --delimiter=SEP  the separator (default: TAB)\n"
            "      --output-delimiter=STR  put STR between the fields printed (default: SEP)\n"
            "  -s, --only-delimited  leave out the lines without SEP\n"
            "      --complement     print the fields LIST leaves out\n"
            "  -z, --zero-terminated  lines end with NUL, not LF\n"
            "  -w, --whole          take the fields of each whole input, not of each line\n",
        .patterns = "SEP and STR are",
        .example = "  qor field -d'|' -f2,4 records.txt | iconv -f CP932 -t UTF-8\n",
        .exitStatus = "Exit status: 0 done, 1 error (as cut's).\n",
    },
    {
        .command = Command::Replace,
        .name = "replace",
        .usage = "replace [OPTION]... OLD NEW [FILE]...",
        .summary = "replace every occurrence of OLD by NEW",
        .details = "Replace every occurrence of OLD by NEW on each line and print the lines.\n"
                   "Occurrences are taken from left to right and never overlap. NEW may be\n"
                   "empty: OLD is then deleted.\n",
        .ownOptions =
            "  -w, --whole          replace in each whole input, so OLD may span lines\n"
            "      --in-place[=SUFFIX]  edit each FILE instead of printing, as sed -i (with\n"
            "                       SUFFIX, keep each original as FILE followed by SUFFIX)\n",
        .patterns = "OLD and NEW are",
        .example = "  qor replace '\\' / paths.txt      (every backslash becomes a slash)\n",
        .exitStatus = "Exit status: 0 done (whether or not anything was replaced), 1 usage\n"
                      "error, 2 an input could not be read, 4 an I/O error (as sed's).\n",
    },
    {
        .command = Command::ReplaceFirst,
        .name = "replace-first",
        .usage = "replace-first [OPTION]... OLD NEW [FILE]...",
        .summary = "replace the first occurrence of OLD on each line",
        .details = "Replace the first occurrence of OLD by NEW on each line and print the lines.\n"
                   "NEW may be empty: OLD is then deleted.\n",
        .ownOptions =
            "  -w, --whole          replace the first occurrence in each whole input\n"
            "      --in-place[=SUFFIX]  edit each FILE instead of printing, as sed -i (with\n"
            "                       SUFFIX, keep each original as FILE followed by SUFFIX)\n",
        .patterns = "OLD and NEW are",
        .example = "  qor replace-first = ': ' settings.txt   (key=value becomes key: value)\n",
        .exitStatus = "Exit status: 0 done (whether or not anything was replaced), 1 usage\n"
                      "error, 2 an input could not be read, 4 an I/O error (as sed's).\n",
    },
    {
        .command = Command::Grep,
        .name = "grep",
        .usage = "grep [OPTION]... PATTERN [FILE]...\n"
                 "       qor grep [OPTION]... -e PATTERN... [-f FILE]... [FILE]...",
        .summary = "print the lines that hold PATTERN",
        .details = "Print each line that holds PATTERN as a whole character sequence: a match\n"
                   "never begins on the second byte of a double-byte character, so S is not\n"
                   "found in 全 {91 53}. PATTERN is a fixed text, not a regular expression\n"
                   "(-F is accepted and changes nothing); a newline in it separates patterns,\n"
                   "and a line is selected when it holds any of them. An empty pattern matches\n"
                   "every line. Words (-w) and lines (-x) are counted in characters: letters,\n"
                   "digits and _, half-width katakana, and double-byte letters, kana and kanji\n"
                   "(ー and 々 too) are word characters; spaces, punctuation and symbols are\n"
                   "not. Standard input is named \"(standard input)\". No input is taken for\n"
                   "binary; a CR before LF is part of the line end.\n",
        .ownOptions =
            "  -F, --fixed-strings  PATTERN is a fixed text (always so)\n"
            "  -a, --text           accepted: every input is text\n"
            "  -e, --regexp=PATTERN  look for PATTERN (may be given more than once)\n"
            "  -f, --file=FILE      look for each line of FILE (Shift_JIS bytes, as the\n"
            "                       input: not converted); an empty FILE matches nothing\n"
            "  -w, --word-regexp    only matches that are whole words\n"
            "  -x, --line-regexp    only matches that are whole lines\n"
            "  -v, --invert-match   print the lines that do not hold PATTERN\n"
            "  -c, --count          print only the number of lines selected, per input\n"
            "  -n, --line-number    lead each line with its number\n"
            "  -H, --with-filename  lead each line with its input's name (the default\n"
            "                       when there are several inputs)\n"
            "  -h, --no-filename    never lead lines with the input's name\n"
            "  -q, --quiet, --silent  print nothing; stop at the first line selected\n"
            "  -s, --no-messages    no message for a FILE that cannot be read\n"
            "  -l, --files-with-matches  print only the names of inputs with a line selected\n"
            "  -L, --files-without-match  print only the names of inputs without one\n"
            "  -o, --only-matching  print each match, on a line of its own\n"
            "  -m, --max-count=NUM  stop reading an input after NUM lines selected\n"
            "  -A, --after-context=NUM  print NUM lines after each line selected\n"
            "  -B, --before-context=NUM  print NUM lines before each line selected\n"
            "  -C, --context=NUM    print NUM lines before and after; groups apart are\n"
            "                       parted by a line \"--\"\n"
            "  -Z, --null           a NUL byte after each input name, not : or a newline\n"
            "      --color[=WHEN]   colour the matches (whole characters), names and\n"
            "                       numbers as grep does; WHEN: never, always or auto\n"
            "                       (the default: on a terminal)\n",
        .patterns = "PATTERN is",
        .example = "  qor grep -n 'Sサイズ' items.csv\n",
        .exitStatus = "Exit status: 0 a line was selected, 1 none was, 2 error (as grep's).\n",
    },
};

// The options every command has, in three parts: grep spells --raw without
// -r, which grep users know as a recursive search.
constexpr const char kCaseOption[] =
    "  -i, --ignore-case    ASCII letters in the patterns match either case (A-Z\n"
    "                       and a-z only; double-byte characters always match\n"
    "                       exactly). Without -i every byte matches exactly.\n";

// For the commands where TableOf gives "raw" the code 'r', and with it the letter.
constexpr const char kRawOption[] =
    "  -r, --raw            take the pattern texts as the bytes typed, unconverted\n"
    "                       and unchecked\n";

// For grep, where TableOf gives "raw" the code kRaw, which has no letter, so that -r is refused as
// unknown.
constexpr const char kGrepRawOption[] =
    "      --raw            take the pattern texts as the bytes typed, unconverted\n"
    "                       and unchecked (grep has no -r)\n";

// These describe the options TableOf adds for all commands at its end, apart from -i and --raw,
// whose texts come just before. The note on -h is there because grep's -h is --no-filename.
constexpr const char kCommonOptions[] =
    "      --escapes        read \\xNN, \\t, \\n, \\r and \\\\ in the pattern texts as\n"
    "                       bytes (without it every backslash is itself)\n"
    "      --convert=WHEN   convert the output from Shift_JIS to the locale's\n"
    "                       codeset for display: auto (the default: when standard\n"
    "                       output is a terminal and the locale is not Shift_JIS),\n"
    "                       always, never\n"
    "      --line-buffered  write each line at once (the default on a terminal)\n"
    "  -j, --jobs=N         process chunks of lines on N cores (0: all; default 1)\n"
    "      --progress       show bytes done, rate and time left on standard error\n"
    "      --plugin=PATH    load the qorsjis library from PATH (default: the one\n"
    "                       beside qor, or the installed one)\n"
    "      --help           show this help (-h too, except for grep)\n"
    "      --version        show the version\n";

// How text and the typed texts (`patterns`: "SEP is", "OLD and NEW are")
// are taken; the same rules for every command.
std::string TextRules(const std::string& patterns) {
  // One expression: the literals before `patterns` are joined by the compiler, and + works on them
  // because `patterns` is a std::string. It goes in at the start of a line, so "SEP is" gives "SEP
  // is taken literally, as fixed text:". A backslash meant for the reader is doubled in the
  // source.
  return "Text is handled byte for byte as Shift_JIS: a pattern is never found on the\n"
         "second byte of a double-byte character, such as the 5C (\\) of 表 or the 7C\n"
         "(|) of ポ. Each line is one source (with --whole, each input is); a line's\n"
         "end, LF or CRLF, is not part of it and is written back as it was.\n"
         "\n" +
         patterns +
         " taken literally, as fixed text:\n"
         "a backslash is a backslash, so C:\\Users\\temp is found as typed. Typed texts\n"
         "are read in the locale's codeset (UTF-8 on most systems) and converted to\n"
         "Shift_JIS (CP932); under a Shift_JIS locale they are taken as they are, and\n"
         "under the C locale a text that is not UTF-8 is taken as the bytes typed. With\n"
         "--escapes, \\xNN gives the byte NN, \\t TAB, \\n LF, \\r CR and \\\\ one\n"
         "backslash; any other backslash is itself. The shell gives a TAB with $'\\t'\n"
         "too. With --raw the typed bytes are taken as they are. After --, an argument\n"
         "that begins with - is a pattern or a FILE.\n"
         "\n"
         "A character with no Shift_JIS form (é, emoji) is an error, and so is one whose\n"
         "Shift_JIS form reads back as another character. Type instead:\n"
         "  ¥ U+00A5  \\ for the byte 5C, or ￥ U+FFE5 {81 8F}\n"
         "  ‾ U+203E  ~ for the byte 7E, or ￣ U+FFE3 {81 50}\n"
         "  — U+2014  ― U+2015 {81 5C}\n"
         "  ‖ U+2016  ∥ U+2225 {81 61}\n"
         "  − U+2212  － U+FF0D {81 7C}\n"
         "  〜 U+301C  ～ U+FF5E {81 60}\n"
         "  ¢ U+00A2  ￠ U+FFE0 {81 91}\n"
         "  £ U+00A3  ￡ U+FFE1 {81 92}\n"
         "  ¬ U+00AC  ￢ U+FFE2 {81 CA}\n"
         "A pattern or separator that ends in a lead byte without its second byte (such\n"
         "as \\x83 alone) is an error unless --raw is given: it would split a character.\n"
         "\n"
         "With no FILE, or when FILE is -, standard input is read. A FILE that cannot\n"
         "be read is reported and the others are still processed. Inputs are never\n"
         "changed (except with --in-place). The result goes to standard output byte\n"
         "for byte, except on a terminal whose locale is not Shift_JIS, where it is\n"
         "converted for display (bytes that are not Shift_JIS shown as \\xNN); see\n"
         "--convert. An input that looks like UTF-8 gets a warning.\n";
}

// Gives the row with exactly this name, or null for an unknown one, which the caller has to turn
// into a usage error. The row is in a static table, so the pointer stays good for the whole run.
const CommandInfo* FindCommand(std::string_view name) {
  for (const CommandInfo& info : kCommands) {
    if (name == info.name) return &info;
  }
  return nullptr;
}

// Returns a reference, so it must have a row to give in any case: a command without one of its own
// gets the first row, count's.
const CommandInfo& InfoOf(Command command) {
  for (const CommandInfo& info : kCommands) {
    if (info.command == command) return info;
  }
  return kCommands[0];
}

// Builds the overview from the rows of kCommands, so a new command shows up in the list by itself;
// the exit statuses at the end are typed out and have to be kept in step by hand.
std::string MainHelp() {
  std::string text =
      "Usage: qor [--plugin=PATH] COMMAND [OPTION]... [ARGUMENT]... [FILE]...\n"
      "Split Shift_JIS text into fields, search and replace in it, without cutting\n"
      "its double-byte characters in two.\n"
      "\n"
      "Commands:\n";
  for (const CommandInfo& info : kCommands) {
    std::string line = "  ";
    line += info.name;
    // Pads the name to column 17 so that the summaries line up. "replace-first" takes 2 + 13 = 15
    // columns and leaves two blanks; a name of more than 15 letters would be cut short here, as
    // resize also shrinks.
    line.resize(17, ' ');
    text += line + info.summary + '\n';
  }
  text += "\n";
  // The overview speaks for all commands at once, so it names the typed texts of all of them
  // instead of taking one row's `patterns`.
  text += TextRules("SEP, OLD, NEW and PATTERN are");
  text +=
      "\n"
      "Letters match exactly unless -i is given. Run 'qor COMMAND --help' for the\n"
      "options of a command, 'man qor' for the manual.\n"
      "Exit status: each command's as its peer's: count 0 done, 2 error (awk);\n"
      "field 0 done, 1 error (cut); grep 0 a line selected, 1 none, 2 error\n"
      "(grep); replace and replace-first 0 done, 1 usage error, 2 an input could\n"
      "not be read, 4 an I/O error (sed). Before the command: 2 error.\n";
  return text;
}

// Puts a command's help together in the order usage, details, options, text rules, example, exit
// status. Help asked for by "qor help NAME" and by "qor NAME --help" both come from here, so the
// two are the same.
std::string CommandHelp(const CommandInfo& info) {
  const char* raw = info.command == Command::Grep ? kGrepRawOption : kRawOption;
  // The first piece is made a std::string because two plain literals cannot be added with +; from
  // there on each + appends to a string.
  return std::string("Usage: qor ") + info.usage + "\n" + info.details + "\n" + "Options:\n" +
         info.ownOptions + kCaseOption + raw + kCommonOptions + "\n" + TextRules(info.patterns) +
         "\nExample:\n" + info.example + "\n" + info.exitStatus;
}

std::string VersionText() {
  return std::string("qor (qorsjis) ") + kQorVersion + "\n";
}

// A help or version text, or a usage error, of one command.
ParseResult OfCommand(ParseOutcome outcome, std::string text, const CommandInfo& info) {
  // Results made outside this function have two members, for what happens before a command is
  // known. Here the last two tell the caller that there is one, and which.
  return {outcome, std::move(text), true, info.command};
}

// One line saying what is wrong, then where to find help, as GNU tools give
// it.
ParseResult UsageError(const CommandInfo* info, const std::string& message) {
  // A null info means that no command has been recognised yet, so the message points to the
  // general help: "qor: missing command" as against "qor grep: missing PATTERN".
  if (info == nullptr) {
    return {ParseOutcome::UsageError,
            "qor: " + message + "\nTry 'qor --help' for more information.\n"};
  }
  return OfCommand(ParseOutcome::UsageError,
                   std::string("qor ") + info->name + ": " + message + "\nTry 'qor " + info->name +
                       " --help' for more information.\n",
                   *info);
}

// Codes of the options that have no letter.
constexpr int kPlugin = 256;
// Used where -h cannot share the code of --help: in grep, and in the table for the words before
// the command, which lists 'h' on its own.
constexpr int kHelp = 257;
constexpr int kVersion = 258;
// Just for grep; elsewhere --raw has the code 'r'. Apply takes both codes in one case.
constexpr int kRaw = 259;
constexpr int kLineBuffered = 260;
constexpr int kOutputDelimiter = 261;
constexpr int kInPlace = 262;
constexpr int kEscapes = 263;
constexpr int kConvert = 264;
constexpr int kColor = 265;
constexpr int kComplement = 266;
// A new code must differ from the others and be 256 or more: Add and Spelling take anything lower
// for a letter, and no letter reaches that high.
constexpr int kProgress = 267;

// The options of one command, for getopt_long: the letters and the table.
struct OptionTable {
  // The short options in getopt's form, such as ":d:wi": a colon after a letter says that it takes
  // a value, while the one in front concerns errors.
  std::string letters;
  // Must end with an entry of zeros, which is how getopt_long finds the end; TableOf puts it there
  // last.
  std::vector<option> longs;
};

// Enters an option under its long name and, when its code is a letter, under that letter too. Both
// spellings then come back from getopt_long as the same code, so one case in Apply or ApplyGrep
// serves both.
void Add(OptionTable* table, const char* name, int hasArg, int code) {
  // The null flag pointer makes getopt_long return the code instead of storing it somewhere.
  table->longs.push_back({name, hasArg, nullptr, code});
  if (code < 256) {
    table->letters.push_back(static_cast<char>(code));
    // An optional value would need two colons, which are not written here. The options that take
    // one, --in-place and --color, have codes without a letter, so the matter does not come up; it
    // would for a new one with a letter.
    if (hasArg == required_argument) table->letters.push_back(':');
  }
}

// Each command gets a table of its own because letters change their meaning: -f is a list for
// field and a pattern file for grep, -s and -w differ likewise. An option left out of a command's
// table is refused by getopt_long before Apply sees it.
OptionTable TableOf(Command command) {
  OptionTable table;
  table.letters.push_back(':');  // a missing value is told apart from an unknown option
  const bool grep = command == Command::Grep;
  if (command == Command::Count || command == Command::Field) {
    Add(&table, "delimiter", required_argument, 'd');
  }
  if (command == Command::Field) {
    Add(&table, "fields", required_argument, 'f');
    Add(&table, "only-delimited", no_argument, 's');
    Add(&table, "output-delimiter", required_argument, kOutputDelimiter);
    Add(&table, "complement", no_argument, kComplement);
    Add(&table, "zero-terminated", no_argument, 'z');
  }
  // In grep, -w means --word-regexp, and there is no --whole.
  if (!grep) Add(&table, "whole", no_argument, 'w');
  if (command == Command::Replace || command == Command::ReplaceFirst) {
    // With an optional value, getopt_long takes only what follows a "=" in the same word: in
    // "--in-place a.txt" the file stays an operand, while "--in-place=.bak" gives the suffix.
    Add(&table, "in-place", optional_argument, kInPlace);
  }
  if (grep) {
    Add(&table, "invert-match", no_argument, 'v');
    Add(&table, "count", no_argument, 'c');
    Add(&table, "line-number", no_argument, 'n');
    Add(&table, "with-filename", no_argument, 'H');
    Add(&table, "no-filename", no_argument, 'h');
    Add(&table, "quiet", no_argument, 'q');
    // A second name for the same code. The letter q goes into the letters twice, which does no
    // harm, as getopt stops at the first one it finds.
    Add(&table, "silent", no_argument, 'q');
    Add(&table, "fixed-strings", no_argument, 'F');
    Add(&table, "text", no_argument, 'a');
    Add(&table, "regexp", required_argument, 'e');
    Add(&table, "file", required_argument, 'f');
    Add(&table, "files-with-matches", no_argument, 'l');
    Add(&table, "files-without-match", no_argument, 'L');
    Add(&table, "only-matching", no_argument, 'o');
    Add(&table, "word-regexp", no_argument, 'w');
    Add(&table, "line-regexp", no_argument, 'x');
    Add(&table, "max-count", required_argument, 'm');
    Add(&table, "no-messages", no_argument, 's');
    Add(&table, "after-context", required_argument, 'A');
    Add(&table, "before-context", required_argument, 'B');
    Add(&table, "context", required_argument, 'C');
    Add(&table, "null", no_argument, 'Z');
    Add(&table, "color", optional_argument, kColor);
    // The two spellings agree in code and kind of value, so glibc does not call "--col" ambiguous,
    // although it begins both names.
    Add(&table, "colour", optional_argument, kColor);
  }
  Add(&table, "ignore-case", no_argument, 'i');
  // The choice of code decides whether -r exists, since Add makes a letter of any code below 256.
  Add(&table, "raw", no_argument, grep ? kRaw : 'r');
  Add(&table, "escapes", no_argument, kEscapes);
  Add(&table, "convert", required_argument, kConvert);
  Add(&table, "line-buffered", no_argument, kLineBuffered);
  Add(&table, "jobs", required_argument, 'j');
  Add(&table, "progress", no_argument, kProgress);
  Add(&table, "plugin", required_argument, kPlugin);
  // In grep the letter h is taken by --no-filename above, so --help gets a code without a letter
  // there.
  Add(&table, "help", no_argument, grep ? kHelp : 'h');
  Add(&table, "version", no_argument, kVersion);
  // The end mark for getopt_long; an option added after it would not be found.
  table.longs.push_back({nullptr, 0, nullptr, 0});
  return table;
}

// The name of an option by its code, as the user would type it.
std::string Spelling(const OptionTable& table, int code) {
  // A code that is a letter is given as the letter, whichever spelling was typed: "--delimiter"
  // without its value is reported as '-d'. Other codes are looked up in the table, and the first
  // name with that code is given.
  if (code < 256) return std::string("-") + static_cast<char>(code);
  for (const option& o : table.longs) {
    if (o.name != nullptr && o.val == code) return std::string("--") + o.name;
  }
  return "?";
}

// The message for what getopt_long refused: `argument` is the word it was
// looking at, `optopt` what it says of it.
std::string Refusal(const OptionTable& table, std::string_view argument, int refusedCode,
                    bool missingValue) {
  // Tells the cases apart by three signs: the missing-value result of getopt_long, whether the
  // word begins with "--", and for a long option whether optopt is 0.
  const bool isLong = argument.substr(0, 2) == "--";
  if (missingValue) return "option '" + Spelling(table, refusedCode) + "' needs a value";
  if (isLong) {
    // Cuts the name out of "--name=value": for "--raw=1" the "=" is at 5, so 3 characters are
    // taken from offset 2. Without a "=", find gives npos, and npos - 2 is still so large that
    // substr stops at the end of the word.
    const std::string_view name = argument.substr(2, argument.find('=') - 2);
    // optopt holds the option's code when the option was found but was given a value it does not
    // take, and 0 when no single option could be found.
    if (refusedCode != 0) return "option '--" + std::string(name) + "' takes no value";
    // Counts the names that begin with what was typed, since getopt_long takes a clear
    // abbreviation but does not say why it refused one. In grep, "--no" begins both no-filename
    // and no-messages, so it is ambiguous; a count of 0 makes it unknown.
    int prefixes = 0;
    for (const option& o : table.longs) {
      if (o.name != nullptr && std::string_view(o.name).substr(0, name.size()) == name) ++prefixes;
    }
    return std::string(prefixes > 1 ? "ambiguous" : "unknown") + " option '--" + std::string(name) +
           "'";
  }
  // The letter comes from the code and not from the word, because letters may be typed together:
  // in "-iQ" it is Q that is refused.
  return std::string("unknown option '-") + static_cast<char>(refusedCode) + "'";
}

// The value of --convert, as coreutils checks an argument of a choice.
bool ParseConvertWhen(std::string_view value, ConvertWhen* when, std::string* error) {
  // Message and table list the same three words, so a new choice goes into both.
  const std::pair<const char*, ConvertWhen> kChoices[] = {
      {"auto", ConvertWhen::Auto}, {"never", ConvertWhen::Never}, {"always", ConvertWhen::Always}};
  for (const auto& [name, choice] : kChoices) {
    if (value == name) {
      *when = choice;
      return true;
    }
  }
  *error = "invalid argument " + QuoteText(value) + " for " + QuoteText("--convert") +
           "; valid arguments are " + QuoteText("auto") + ", " + QuoteText("never") + " and " +
           QuoteText("always");
  // *when keeps the value it had; only a match sets it.
  return false;
}

// Declared ahead because ApplyGrep passes on to it the options that grep shares with the other
// commands.
bool Apply(int code, const char* value, Options* options, std::string* error);

// A count given to -m, -A, -B or -C: a number from 0 on; false with a
// message naming the option otherwise. Counts past what any input holds
// are taken as that many.
bool ParseCount(const char* value, const char* what, long long* count, std::string* error) {
  const std::string_view text = value;
  long long parsed = 0;
  // from_chars skips no blanks, takes no plus sign and does not depend on the locale. It stops at
  // the first character that does not fit, which `end` then points to.
  const auto [end, problem] = std::from_chars(text.data(), text.data() + text.size(), parsed);
  // The whole text must have been used: "12k" stops at the k and is refused, and "abc" stops at
  // its start, so that error needs no test of its own. A number too large, such as
  // 99999999999999999999, has all its digits used but leaves `parsed` at 0; that is why the error
  // code, not the value, leads to LLONG_MAX below.
  if (text.empty() || end != text.data() + text.size() || (problem == std::errc() && parsed < 0)) {
    *error = "invalid " + std::string(what) + " '" + std::string(text) + "'";
    return false;
  }
  *count = problem == std::errc::result_out_of_range ? LLONG_MAX : parsed;
  return true;
}

// The options only grep has; false with a message for a bad value.
bool ApplyGrep(int code, const char* value, Options* options, std::string* error) {
  // Runs before Apply for grep, so that the letters with another meaning there (f, s, w) are
  // caught here and do not reach Apply's cases for them.
  switch (code) {
    case 'e':
      // Each -e adds to the list. A list that is not empty also tells ParseCommandArguments that
      // the first operand is a FILE and not the pattern.
      options->patterns.emplace_back(value);
      return true;
    case 'f':
      // Just the name is kept here; like -e, it frees the first operand from being the pattern.
      options->patternFiles.emplace_back(value);
      return true;
    case 'l':
    case 'L':
      // One field for both options, 1 for -l and 2 for -L, so they exclude each other and the one
      // given last holds.
      options->listFiles = code == 'l' ? 1 : 2;
      return true;
    case 'o':
      options->onlyMatching = true;
      return true;
    case 'w':
      options->wordRegexp = true;
      return true;
    case 'x':
      options->lineRegexp = true;
      return true;
    case 'm':
      return ParseCount(value, "max count", &options->maxCount, error);
    case 's':
      options->noMessages = true;
      return true;
    case 'A':
      return ParseCount(value, "context length", &options->afterContext, error);
    case 'B':
      return ParseCount(value, "context length", &options->beforeContext, error);
    case 'C':
      // Parsed once and copied: "-C 2" sets 2 lines after and 2 before, and a bad number leaves
      // the lines before as they were.
      if (!ParseCount(value, "context length", &options->afterContext, error)) return false;
      options->beforeContext = options->afterContext;
      return true;
    case 'Z':
      options->nullAfterName = true;
      return true;
    case kColor: {
      // The value is null for a plain --color, which counts as auto; a string_view must not be
      // made from a null pointer.
      const std::string_view when = value == nullptr ? "auto" : value;
      if (when == "always" || when == "yes" || when == "force") {
        options->color = true;
      } else if (when == "never" || when == "no" || when == "none") {
        options->color = false;
      } else if (when == "auto" || when == "tty" || when == "if-tty") {
        // TERM may be unset, and getenv then gives null, so that is tested before the comparison.
        // Auto is settled here, while parsing, and the options hold a plain yes or no afterwards.
        const char* term = std::getenv("TERM");
        options->color =
            isatty(STDOUT_FILENO) == 1 && term != nullptr && std::string_view(term) != "dumb";
      } else {
        *error = "invalid argument '" + std::string(when) +
                 "' for '--color'; valid arguments are 'always', 'never' and 'auto'";
        return false;
      }
      return true;
    }
    case 'F':  // the patterns are fixed texts anyway
    case 'a':  // and every input is text: no line is held back as binary
      return true;
    default:
      // Whatever has no case above means the same as in the other commands, or, like -v, -c and
      // -n, is in grep's table alone but kept in Apply.
      return Apply(code, value, options, error);
  }
}

// Applies one option; false with a message for a bad value.
bool Apply(int code, const char* value, Options* options, std::string* error) {
  switch (code) {
    case 'd':
      // Kept as typed: no conversion and no check for an empty text is made at this point.
      options->separator = value;
      return true;
    case 'f':
      // As cut: one list, not one per -f.
      if (!options->fields.ranges.empty()) {
        *error = "only one list of fields may be given";
        return false;
      }
      // The test above takes a list with ranges as one already given, so it relies on the parsed
      // list having at least one; ParseCommandArguments uses the same sign to tell that -f was not
      // given.
      return ParseFieldList(value, &options->fields, error);
    case kComplement:
      options->complement = true;
      return true;
    case 'z':
      options->zeroTerminated = true;
      return true;
    case 's':
      options->onlyDelimited = true;
      return true;
    case kOutputDelimiter:
      options->outputDelimiter = value;
      // Tells an empty delimiter that was asked for from none given at all, for which the help
      // promises SEP.
      options->outputDelimiterGiven = true;
      return true;
    case 'w':
      options->whole = true;
      return true;
    case kInPlace:
      options->inPlace = true;
      // The value is null when no "=SUFFIX" was typed. An empty suffix means that no copy of the
      // original is kept.
      options->inPlaceSuffix = value == nullptr ? "" : value;
      return true;
    case 'v':
      options->invert = true;
      return true;
    case 'c':
      options->countOnly = true;
      return true;
    case 'n':
      options->lineNumbers = true;
      return true;
    case 'H':
      options->withNames = 1;
      return true;
    case 'h':
      // Only grep's -h gets this far; for the other commands ParseCommandArguments answers -h with
      // the help before it applies anything.
      options->withNames = 0;
      return true;
    case 'q':
      options->quiet = true;
      return true;
    case 'i':
      options->ignoreCase = true;
      return true;
    case 'r':
    case kRaw:
      options->raw = true;
      return true;
    case kEscapes:
      options->escapes = true;
      return true;
    case kConvert:
      return ParseConvertWhen(value, &options->convert, error);
    case kLineBuffered:
      options->lineBuffered = true;
      return true;
    case 'j':
      // 0 passes as a valid number: it stands for all cores, as WorkersOf takes it.
      return ParseCount(value, "number of jobs", &options->jobs, error);
    case kProgress:
      options->progress = true;
      return true;
    case kPlugin:
      // The same two fields are set by a --plugin before the command. This one is applied later,
      // so it holds when both are given.
      options->pluginPath = value;
      options->pluginGiven = true;
      return true;
    default:
      // getopt_long reports an option that is not in the table as '?', so a code comes here only
      // if it was put into a table and given no case. It would then be accepted without effect: a
      // new option needs its case above.
      return true;
  }
}

// The options and operands after the command name. args[0] stands for the
// command; getopt_long permutes the rest in place.
ParseResult ParseCommandArguments(const CommandInfo& info, std::vector<char*> args,
                                  Options* options) {
  // Must live until the loop is done, as getopt_long reads the letters and the names from it on
  // each call.
  const OptionTable table = TableOf(info.command);
  const bool grep = info.command == Command::Grep;
  // Taken before the null pointer is added, so that the null is not counted as an argument; it
  // ends the array as argv's does.
  const int count = static_cast<int>(args.size());
  args.push_back(nullptr);
  optind = 0;  // a full restart of getopt's state
  // Keeps getopt_long from printing messages of its own, since Refusal words them.
  opterr = 0;
  for (;;) {
    // Remembers where this call starts, for finding a refused word. optind is 0 only before the
    // first call, which sets it to 1, the word after the command.
    const int previous = optind == 0 ? 1 : optind;
    const int code =
        getopt_long(count, args.data(), table.letters.c_str(), table.longs.data(), nullptr);
    if (code == -1) break;
    // Since the letters begin with a colon, ':' means that a value is missing and '?' any other
    // refusal. When letters are typed together, as in "-Qi", optind does not move until the last
    // one is read; so the word is at `previous` if optind stood still and just before optind if it
    // moved.
    if (code == '?' || code == ':') {
      // The word refused is the last one getopt looked at.
      const int at = optind > previous ? optind - 1 : previous;
      const std::string_view word = at < count ? args[static_cast<std::size_t>(at)] : "";
      return UsageError(&info, Refusal(table, word, optopt, code == ':'));
    }
    // Help is given as soon as it is met: "qor field --help --bogus" prints it, while with the two
    // turned round the unknown option is reported. It also comes before the checks below, so no -f
    // or PATTERN is needed for it.
    if (code == kHelp || (!grep && code == 'h')) {
      return OfCommand(ParseOutcome::Help, CommandHelp(info), info);
    }
    if (code == kVersion) return OfCommand(ParseOutcome::Version, VersionText(), info);
    std::string error;
    const bool applied =
        grep ? ApplyGrep(code, optarg, options, &error) : Apply(code, optarg, options, &error);
    // The options before the bad one have been stored by now, so *options is partly filled when a
    // usage error is returned.
    if (!applied) return UsageError(&info, error);
  }
  std::vector<std::string> operands;
  // getopt_long has moved the options to the front, so what is left from optind on are the
  // operands in the order typed: "a.txt -d, b.txt" gives a.txt and b.txt. A "--" is passed over
  // and not counted among them.
  for (int i = optind; i < count; ++i) operands.emplace_back(args[static_cast<std::size_t>(i)]);

  options->command = info.command;
  // Checked after the loop because -f may stand anywhere, even after the FILEs.
  if (info.command == Command::Field && options->fields.ranges.empty()) {
    return UsageError(&info, "which fields? give them with -f LIST, such as -f2 or -f1,3");
  }
  if (info.command == Command::Replace || info.command == Command::ReplaceFirst) {
    // OLD and NEW are told from the FILEs by their place alone, so a single operand is taken as
    // OLD, and the message asks for NEW.
    if (operands.size() < 2) {
      return UsageError(&info, operands.empty() ? "missing OLD and NEW" : "missing NEW");
    }
    options->oldText = operands[0];
    options->newText = operands[1];
    // From here on the operands are the FILEs alone, which the --in-place check below counts on.
    operands.erase(operands.begin(), operands.begin() + 2);
    // Without a FILE the input would be standard input, which cannot be edited in place.
    if (options->inPlace && operands.empty()) {
      return UsageError(&info, "--in-place needs the FILEs to edit");
    }
  }
  // With -e or -f given, all operands are FILEs; without them the first is the pattern. So "grep
  // -e A b" looks for A in b, and "grep A b" does the same.
  if (grep && options->patterns.empty() && options->patternFiles.empty()) {
    if (operands.empty()) return UsageError(&info, "missing PATTERN");
    options->patterns.push_back(operands[0]);
    operands.erase(operands.begin());
  }
  options->operands = std::move(operands);
  // Reached once the checks have passed; what was parsed is in *options.
  return {};
}

}  // namespace

// The text is a literal of the table, so the caller need not free it or copy it.
const char* CommandName(Command command) {
  return InfoOf(command).name;
}

// Works in two passes of getopt_long. The first reads the options in front of the command and
// stops at its name; the second, in ParseCommandArguments, starts afresh on the words from the
// name on, with that command's table. One pass would not do, as the meaning of a letter is not
// known until the command is.
ParseResult ParseCommandLine(int argc, const char* const* argv, Options* options) {
  // Before the command: only what applies to all of them. "+" stops at the
  // command name, the first word that is not an option.
  static const option kGlobal[] = {{"plugin", required_argument, nullptr, kPlugin},
                                   {"help", no_argument, nullptr, kHelp},
                                   {"version", no_argument, nullptr, kVersion},
                                   {nullptr, 0, nullptr, 0}};
  // A copy of the pointers, as getopt_long may reorder the array it is given, and argv is const
  // here. The texts themselves are shared, not copied.
  std::vector<char*> args;
  for (int i = 0; i < argc; ++i) args.push_back(const_cast<char*>(argv[i]));
  args.push_back(nullptr);
  optind = 0;
  opterr = 0;
  for (;;) {
    const int previous = optind == 0 ? 1 : optind;
    // In the letters "+" has to come first and the colon right after it to have their special
    // meanings; 'h' is then the one short option.
    const int code = getopt_long(argc, args.data(), "+:h", kGlobal, nullptr);
    if (code == -1) break;
    if (code == 'h' || code == kHelp) return {ParseOutcome::Help, MainHelp()};
    if (code == kVersion) return {ParseOutcome::Version, VersionText()};
    if (code == kPlugin) {
      options->pluginPath = optarg;
      options->pluginGiven = true;
      // The loop goes on, so --plugin may be repeated, and the last one before the command holds.
      continue;
    }
    const int at = optind > previous ? optind - 1 : previous;
    const std::string word = at < argc ? argv[at] : "";
    // --plugin is the one option in kGlobal that takes a value, so it can be named without a
    // lookup.
    if (code == ':') return UsageError(nullptr, "option '--plugin' needs a value");
    return UsageError(nullptr, "unknown option '" + word + "' (before the command)");
  }
  // The index of the command's name, also when a "--" stands before it.
  const int i = optind;
  if (i >= argc) return UsageError(nullptr, "missing command");
  const std::string_view name = argv[i];
  // "help" is no row of kCommands, so it has to be caught before FindCommand would call it
  // unknown.
  if (name == "help") {
    if (i + 1 >= argc) return {ParseOutcome::Help, MainHelp()};
    const CommandInfo* info = FindCommand(argv[i + 1]);
    if (info == nullptr)
      return UsageError(nullptr, "unknown command '" + std::string(argv[i + 1]) + "'");
    return OfCommand(ParseOutcome::Help, CommandHelp(*info), *info);
  }
  const CommandInfo* info = FindCommand(name);
  if (info == nullptr) return UsageError(nullptr, "unknown command '" + std::string(name) + "'");
  // Up to argc and not to the end, to leave out the null pointer added above;
  // ParseCommandArguments adds its own. For "qor --plugin=p field -f2 a", i is 2 and argc 5, which
  // gives field, -f2 and a. The name comes first because getopt skips the first word, as it does a
  // program's name.
  std::vector<char*> commandArgs(args.begin() + i, args.begin() + argc);
  return ParseCommandArguments(*info, std::move(commandArgs), options);
}

}  // namespace qor
