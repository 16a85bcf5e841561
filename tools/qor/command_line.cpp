// Parsing qor's command line and its help texts; see command_line.h. Short
// options may be grouped (-we) and take a value attached (-d'|', -f2) or as
// the next argument; long ones as --name=VALUE or --name VALUE. A mistyped
// option gives one line naming it, then the usage of its command.
#include "tools/qor/command_line.h"

#include <cstdint>
#include <string_view>
#include <utility>

namespace qor {
namespace {

struct CommandInfo {
  Command command;
  const char* name;
  const char* usage;    // after "Usage: qor "
  const char* summary;  // one line, for the overview
  const char* details;  // what the command does, for its help
  const char* ownOptions;
  const char* patterns;  // "SEP is", "OLD and NEW are": for the conversion rules
  const char* example;
  const char* exitStatus;
};

const CommandInfo kCommands[] = {
    {
        .command = Command::Count,
        .name = "count",
        .usage = "count [-d SEP] [OPTION]... [FILE]...",
        .summary = "print the number of fields on each line",
        .details = "Print the number of fields that SEP divides each line into, one number per\n"
                   "line. A line without SEP is one field, an empty line none; a SEP at the\n"
                   "start or end of a line, or two in a row, enclose an empty field.\n",
        .ownOptions =
            "  -d, --delimiter=SEP  the separator (default: TAB)\n"
            "  -w, --whole          count the fields of each whole input, not of each line\n",
        .patterns = "SEP is",
        .example = "  qor count -d'|' records.txt\n",
        .exitStatus = "Exit status: 0 done, 2 error.\n",
    },
    {
        .command = Command::Field,
        .name = "field",
        .usage = "field -f N [-d SEP] [OPTION]... [FILE]...",
        .summary = "print one field of each line",
        .details = "Print field N (counting from 1) of each line that SEP divides into fields,\n"
                   "each with the end its line had. A line with fewer than N fields gives an\n"
                   "empty line.\n",
        .ownOptions = "  -f, --field=N        the number of the field to print (1 or more)\n"
                      "  -d, --delimiter=SEP  the separator (default: TAB)\n"
                      "  -w, --whole          take field N of each whole input, not of each line\n",
        .patterns = "SEP is",
        .example = "  qor field -d'|' -f2 records.txt | iconv -f CP932 -t UTF-8\n",
        .exitStatus = "Exit status: 0 done, 2 error.\n",
    },
    {
        .command = Command::Replace,
        .name = "replace",
        .usage = "replace [OPTION]... OLD NEW [FILE]...",
        .summary = "replace every occurrence of OLD by NEW",
        .details = "Replace every occurrence of OLD by NEW on each line and print the lines.\n"
                   "Occurrences are taken from left to right and never overlap. NEW may be\n"
                   "empty: OLD is then deleted.\n",
        .ownOptions = "  -w, --whole          replace in each whole input, so OLD may span lines\n",
        .patterns = "OLD and NEW are",
        .example = "  qor replace '\\' / paths.txt      (every backslash becomes a slash)\n",
        .exitStatus = "Exit status: 0 something was replaced, 1 nothing was, 2 error.\n",
    },
    {
        .command = Command::ReplaceFirst,
        .name = "replace-first",
        .usage = "replace-first [OPTION]... OLD NEW [FILE]...",
        .summary = "replace the first occurrence of OLD on each line",
        .details = "Replace the first occurrence of OLD by NEW on each line and print the lines.\n"
                   "NEW may be empty: OLD is then deleted.\n",
        .ownOptions = "  -w, --whole          replace the first occurrence in each whole input\n",
        .patterns = "OLD and NEW are",
        .example = "  qor replace-first = ': ' settings.txt   (key=value becomes key: value)\n",
        .exitStatus = "Exit status: 0 something was replaced, 1 nothing was, 2 error.\n",
    },
};

constexpr const char kCommonOptions[] =
    "  -e, --exact          ASCII letters match only in their own case (by default\n"
    "                       a letter in the pattern matches either case)\n"
    "  -r, --raw            take the pattern texts as bytes: no conversion, no escapes\n"
    "      --plugin=PATH    load the qorsjis library from PATH (default: the one\n"
    "                       next to qor)\n"
    "  -h, --help           show this help\n";

// How text and the typed texts (`patterns`: "SEP is", "OLD and NEW are")
// are taken; the same rules for every command.
std::string TextRules(const std::string& patterns) {
  return "Text is handled byte for byte as Shift_JIS and never converted: a pattern is\n"
         "never found on the second byte of a double-byte character, such as the 5C\n"
         "(\\) of 表 or the 7C (|) of ポ. Each line is one source (with --whole, each\n"
         "input is); a line's end, LF or CRLF, is not part of it and is written back\n"
         "as it was.\n"
         "\n" +
         patterns +
         " read as UTF-8 and converted to Shift_JIS (CP932); a\n"
         "character that has no Shift_JIS form is an error. Escapes give bytes: \\xNN\n"
         "the byte NN, \\\\ one backslash; any other backslash is itself. With --raw\n"
         "the typed bytes are taken exactly as they are. After --, an argument that\n"
         "begins with - is a pattern or a FILE, not an option.\n"
         "\n"
         "With no FILE, or when FILE is -, standard input is read. Inputs are never\n"
         "changed; the result goes to standard output, byte for byte.\n";
}

const CommandInfo* FindCommand(std::string_view name) {
  for (const CommandInfo& info : kCommands) {
    if (name == info.name) return &info;
  }
  return nullptr;
}

const CommandInfo& InfoOf(Command command) {
  for (const CommandInfo& info : kCommands) {
    if (info.command == command) return info;
  }
  return kCommands[0];
}

std::string MainUsage() {
  std::string text;
  const char* lead = "Usage: qor ";
  for (const CommandInfo& info : kCommands) {
    text += lead;
    text += info.usage;
    text += '\n';
    lead = "       qor ";
  }
  return text;
}

std::string MainHelp() {
  std::string text =
      "Usage: qor [--plugin=PATH] COMMAND [OPTION]... [ARGUMENT]... [FILE]...\n"
      "Split Shift_JIS text into fields and replace in it, without cutting its\n"
      "double-byte characters in two.\n"
      "\n"
      "Commands:\n";
  for (const CommandInfo& info : kCommands) {
    std::string line = "  ";
    line += info.name;
    line.resize(17, ' ');
    text += line + info.summary + '\n';
  }
  text += "\n";
  text += TextRules("SEP, OLD and NEW are");
  text +=
      "\n"
      "Run 'qor COMMAND --help' for the options of a command.\n"
      "Exit status: 0 done, 1 nothing replaced (replace, replace-first), 2 error.\n";
  return text;
}

std::string CommandHelp(const CommandInfo& info) {
  return std::string("Usage: qor ") + info.usage + "\n" + info.details + "\n" + "Options:\n" +
         info.ownOptions + kCommonOptions + "\n" + TextRules(info.patterns) + "\nExample:\n" +
         info.example + "\n" + info.exitStatus;
}

ParseResult UsageError(const CommandInfo* info, const std::string& message) {
  ParseResult result;
  result.outcome = ParseOutcome::UsageError;
  if (info == nullptr) {
    result.text =
        "qor: " + message + "\n" + MainUsage() + "Try 'qor --help' for more information.\n";
  } else {
    result.text = std::string("qor ") + info->name + ": " + message + "\nUsage: qor " +
                  info->usage + "\nTry 'qor " + info->name + " --help' for more information.\n";
  }
  return result;
}

ParseResult Help(std::string text) {
  return {ParseOutcome::Help, std::move(text)};
}

// One option of a command: its letter (0 for none), its long name, and
// whether it takes a value.
struct OptionSpec {
  char letter;
  const char* name;
  bool takesValue;
};

const OptionSpec kOptionSpecs[] = {
    {'d', "delimiter", true}, {'f', "field", true}, {'w', "whole", false}, {'e', "exact", false},
    {'r', "raw", false},      {0, "plugin", true},  {'h', "help", false},
};

// Whether the command has the option: -d for count and field, -f for field.
bool Offers(Command command, const OptionSpec& spec) {
  if (spec.letter == 'd') return command == Command::Count || command == Command::Field;
  if (spec.letter == 'f') return command == Command::Field;
  return true;
}

const OptionSpec* FindShort(Command command, char letter) {
  for (const OptionSpec& spec : kOptionSpecs) {
    if (spec.letter != 0 && spec.letter == letter && Offers(command, spec)) return &spec;
  }
  return nullptr;
}

const OptionSpec* FindLong(Command command, std::string_view name) {
  for (const OptionSpec& spec : kOptionSpecs) {
    if (name == spec.name && Offers(command, spec)) return &spec;
  }
  return nullptr;
}

// A decimal Integer of the host, with an optional sign: "2", "-1", "+3".
bool ParseInteger(const std::string& text, std::int32_t* value) {
  std::size_t i = (!text.empty() && (text[0] == '-' || text[0] == '+')) ? 1 : 0;
  if (i == text.size()) return false;
  // The magnitude is refused as soon as it passes 2^31, long before 64 bits
  // could overflow.
  std::int64_t magnitude = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    magnitude = magnitude * 10 + (text[i] - '0');
    if (magnitude > std::int64_t{INT32_MAX} + 1) return false;
  }
  const std::int64_t signed64 = text[0] == '-' ? -magnitude : magnitude;
  if (signed64 > INT32_MAX) return false;
  *value = static_cast<std::int32_t>(signed64);
  return true;
}

enum class Applied { Done, Help, BadValue };

// Applies one option.
Applied Apply(const OptionSpec& spec, const std::string& value, Options* options) {
  switch (spec.letter) {
    case 'd':
      options->separator = value;
      return Applied::Done;
    case 'f':
      options->fieldGiven = true;
      return ParseInteger(value, &options->fieldNumber) ? Applied::Done : Applied::BadValue;
    case 'w':
      options->whole = true;
      return Applied::Done;
    case 'e':
      options->exact = true;
      return Applied::Done;
    case 'r':
      options->raw = true;
      return Applied::Done;
    case 'h':
      return Applied::Help;
    default:
      options->pluginPath = value;
      return Applied::Done;
  }
}

// What an applied option means for the parse: nothing (keep going), the
// help, or an error about its value.
bool Stop(Applied applied, const CommandInfo& info, const std::string& value, ParseResult* result) {
  if (applied == Applied::Done) return false;
  if (applied == Applied::Help) {
    *result = {ParseOutcome::Help, CommandHelp(info)};
  } else {
    *result = UsageError(&info, "'" + value + "' is not a field number");
  }
  return true;
}

// The options and operands after the command name.
ParseResult ParseCommandArguments(const CommandInfo& info, int argc, const char* const* argv,
                                  int first, Options* options) {
  std::vector<std::string> operands;
  bool optionsEnded = false;
  for (int i = first; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
      operands.emplace_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    if (arg[1] == '-') {
      const std::size_t equals = arg.find('=');
      const std::string_view name =
          arg.substr(2, equals == std::string_view::npos ? arg.npos : equals - 2);
      const OptionSpec* spec = FindLong(info.command, name);
      if (spec == nullptr) return UsageError(&info, "unknown option '--" + std::string(name) + "'");
      std::string value;
      if (spec->takesValue) {
        if (equals != std::string_view::npos) {
          value = std::string(arg.substr(equals + 1));
        } else if (i + 1 < argc) {
          value = argv[++i];
        } else {
          return UsageError(&info, "option '--" + std::string(name) + "' needs a value");
        }
      } else if (equals != std::string_view::npos) {
        return UsageError(&info, "option '--" + std::string(name) + "' takes no value");
      }
      ParseResult stop;
      if (Stop(Apply(*spec, value, options), info, value, &stop)) return stop;
      continue;
    }
    for (std::size_t k = 1; k < arg.size(); ++k) {
      const OptionSpec* spec = FindShort(info.command, arg[k]);
      if (spec == nullptr) {
        return UsageError(&info, std::string("unknown option '-") + arg[k] + "'");
      }
      std::string value;
      if (spec->takesValue) {
        if (k + 1 < arg.size()) {
          value = std::string(arg.substr(k + 1));
        } else if (i + 1 < argc) {
          value = argv[++i];
        } else {
          return UsageError(&info, std::string("option '-") + arg[k] + "' needs a value");
        }
        k = arg.size();
      }
      ParseResult stop;
      if (Stop(Apply(*spec, value, options), info, value, &stop)) return stop;
    }
  }

  options->command = info.command;
  if (info.command == Command::Field && !options->fieldGiven) {
    return UsageError(&info, "which field? give its number with -f N");
  }
  if (info.command == Command::Replace || info.command == Command::ReplaceFirst) {
    if (operands.size() < 2) {
      return UsageError(&info, operands.empty() ? "missing OLD and NEW" : "missing NEW");
    }
    options->oldText = operands[0];
    options->newText = operands[1];
    operands.erase(operands.begin(), operands.begin() + 2);
  }
  options->operands = std::move(operands);
  return {};
}

}  // namespace

const char* CommandName(Command command) {
  return InfoOf(command).name;
}

ParseResult ParseCommandLine(int argc, const char* const* argv, Options* options) {
  // Before the command: only what applies to all of them.
  int i = 1;
  for (; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "-h" || arg == "--help") return Help(MainHelp());
    if (arg == "--plugin") {
      if (i + 1 >= argc) return UsageError(nullptr, "option '--plugin' needs a value");
      options->pluginPath = argv[++i];
    } else if (arg.substr(0, 9) == "--plugin=") {
      options->pluginPath = std::string(arg.substr(9));
    } else if (arg.size() > 1 && arg[0] == '-') {
      return UsageError(nullptr, "unknown option '" + std::string(arg) + "' (before the command)");
    } else {
      break;
    }
  }
  if (i >= argc) return UsageError(nullptr, "missing command");
  const std::string_view name = argv[i];
  if (name == "help") {
    if (i + 1 >= argc) return Help(MainHelp());
    const CommandInfo* info = FindCommand(argv[i + 1]);
    if (info == nullptr)
      return UsageError(nullptr, "unknown command '" + std::string(argv[i + 1]) + "'");
    return Help(CommandHelp(*info));
  }
  const CommandInfo* info = FindCommand(name);
  if (info == nullptr) return UsageError(nullptr, "unknown command '" + std::string(name) + "'");
  return ParseCommandArguments(*info, argc, argv, i + 1, options);
}

}  // namespace qor
