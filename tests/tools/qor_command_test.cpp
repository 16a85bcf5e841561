// qor run as a user runs it: the built binary with arguments, files and
// standard input, its output compared byte for byte. One table per theme;
// each row's name shows in a failure.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "tests/tools/run_program.h"
#include "tests/tools/scratch_folder.h"
#include "tests/tools/test_text.h"

namespace {

using qortest::FileBytes;
using qortest::RunProgram;
using qortest::Sjis;

// Runs the built qor on tables of arguments and input, and on files and processes set up by hand
// where a table cannot express the case. Check takes the tables; the tests of editing, named
// pipes, size limits and redirection work in a scratch folder, partly through shell commands. The
// locale is set once in this process before the tests run, and each qor started inherits it. Many
// expected results are worked out from the sample in the examples folder, so a change to that
// sample changes numbers all over these tables. The last test feeds qor line by line while it
// runs, to see when output appears.
const std::string kQor = QOR_TOOL_PATH;
const std::string kRecords = std::string(QOR_EXAMPLES_DIR) + "/records.txt";
// Passed to --plugin where qor must get past loading and then refuse what it finds. For a file
// that cannot be loaded at all, the tests pass the sample text instead.
const std::string kIncompletePlugin = QOR_INCOMPLETE_PLUGIN_PATH;

// Arguments and messages follow the locale: qor runs under a UTF-8 one, as
// most users' is, whatever the test's own environment says.
[[maybe_unused]] const bool kUtf8Locale = setenv("LC_ALL", "C.UTF-8", 1) == 0;

// Filled by position. A text with a NUL byte needs std::string with an explicit length, as in the
// -z row, because a plain literal would end at the NUL.
struct Case {
  const char* name;
  std::vector<std::string> arguments;
  std::string input;        // standard input
  std::string out;          // standard output, exactly
  int status;               // exit status
  std::string errFragment;  // in standard error; "" when it must be empty
};

// Starts qor directly, so the locale is the one this process has set. Output is compared whole but
// messages by a fragment, which lets a row give just the start of a long message. A failing row
// does not stop the table.
void Check(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const qortest::ProgramResult result = RunProgram(kQor, c.arguments, c.input);
    EXPECT_EQ(result.out, c.out) << c.name;
    EXPECT_EQ(result.exitStatus, c.status) << c.name << "\nstderr: " << result.err;
    // Empty means that nothing may be written, which find could not check: it finds "" in every
    // text.
    if (c.errFragment.empty()) {
      EXPECT_EQ(result.err, "") << c.name;
    } else {
      EXPECT_NE(result.err.find(c.errFragment), std::string::npos)
          << c.name << "\nstderr: " << result.err << "\nexpected to contain: " << c.errFragment;
    }
  }
}

// The sample in examples/, as text: '|' between fields, Windows paths.
const char kRecordsText[] =
    "番号|品名|保存先|備考\n"
    "1|ポスター|C:\\資料\\表紙\\poster.png|十枚\n"
    "2|ソファー|D:\\家具\\ソファー\\sofa.jpg|能登産\n"
    "3|テスト機|C:\\Tools\\テスト\\十日\\test.exe|−5度\n"
    "4|ポット|E:\\表計算\\能力\\予算.xls|予備\n";

TEST(QorSample, IsTheTextTheTestsExpect) {
  // Every row on the sample below relies on these bytes: ポ and − hold 7C,
  // 表 ソ 十 能 予 hold 5C as their second byte.
  EXPECT_EQ(FileBytes(kRecords), Sjis(kRecordsText));
}

// Every sample line has three separators, hence 4. Splitting at bytes would give 5 for the ポスター
// line, whose ポ ends in 7C, and would cut 表 (95 5C) in the path row after its first byte. 度 is 93
// 78 and x is 78, so 度x度 has one separator and two fields.
TEST(QorFields, CountAndFieldNeverSplitACharacter) {
  Check({
      {"count: the 7C of ポ and − divides nothing",
       {"count", "-d|", kRecords},
       "",
       "4\n4\n4\n4\n4\n",
       0,
       ""},
      {"field 2 keeps ポ whole",
       {"field", "-d|", "-f2", kRecords},
       "",
       Sjis("品名\nポスター\nソファー\nテスト機\nポット\n"),
       0,
       ""},
      {"field 4 keeps − whole",
       {"field", "-d", "|", "-f", "4", kRecords},
       "",
       Sjis("備考\n十枚\n能登産\n−5度\n予備\n"),
       0,
       ""},
      {"a path split at backslashes, not inside 表",
       {"field", "-d\\", "-f3"},
       Sjis("C:\\資料\\表紙\\poster.png\n"),
       Sjis("表紙\n"),
       0,
       ""},
      {"a field beyond the last is an empty line",
       {"field", "-d|", "-f9", kRecords},
       "",
       "\n\n\n\n\n",
       0,
       ""},
      {"the default separator is TAB", {"count"}, "a\tb\tc\n", "3\n", 0, ""},
      {"an empty line has no field, a line without SEP one",
       {"count", "-d,"},
       "\na\n,\n",
       "0\n1\n2\n",
       0,
       ""},
      {"an x that is the second byte of 度 divides nothing",
       {"count", "-dx"},
       Sjis("度x度\n"),
       "2\n",
       0,
       ""},
  });
}

// The search goes left to right and resumes after each match: in "aaa" the first two letters
// become X and the single a left over cannot match "aa". Without -w, replace-first starts anew on
// every line, so each of the five sample lines loses its first separator.
TEST(QorReplace, EveryAndFirstOccurrence) {
  Check({
      {"backslashes in paths become slashes, 表 ソ 十 能 stay",
       {"replace", "\\", "/", kRecords},
       "",
       Sjis("番号|品名|保存先|備考\n"
            "1|ポスター|C:/資料/表紙/poster.png|十枚\n"
            "2|ソファー|D:/家具/ソファー/sofa.jpg|能登産\n"
            "3|テスト機|C:/Tools/テスト/十日/test.exe|−5度\n"
            "4|ポット|E:/表計算/能力/予算.xls|予備\n"),
       0,
       ""},
      {"replace-first: the first on each line",
       {"replace-first", "|", ",", kRecords},
       "",
       Sjis("番号,品名|保存先|備考\n"
            "1,ポスター|C:\\資料\\表紙\\poster.png|十枚\n"
            "2,ソファー|D:\\家具\\ソファー\\sofa.jpg|能登産\n"
            "3,テスト機|C:\\Tools\\テスト\\十日\\test.exe|−5度\n"
            "4,ポット|E:\\表計算\\能力\\予算.xls|予備\n"),
       0,
       ""},
      {"an empty NEW deletes", {"replace", "|", ""}, "a|b||c\n", "abc\n", 0, ""},
      {"occurrences do not overlap", {"replace", "aa", "X"}, "aaa\n", "Xa\n", 0, ""},
      {"a Japanese OLD and NEW",
       {"replace", "表紙", "カバー"},
       Sjis("表紙の表紙\n"),
       Sjis("カバーのカバー\n"),
       0,
       ""},
  });
}

// A result long enough to go to the output as the host builds it, with
// the lines around it and a missing last line end kept as sed keeps it.
TEST(QorReplace, ALongResultIsWrittenWholeAndInOrder) {
  // Six bytes repeated 300000 times make a line of 1.8 million bytes, which grows to 2.4 million
  // when each separator is doubled. The 7C inside 83 7C must not be doubled.
  std::string line;
  for (int i = 0; i < 300000; ++i) line += "ab|\x83\x7C|";
  std::string all;
  for (int i = 0; i < 300000; ++i) all += "ab||\x83\x7C||";
  // "ab|" becomes "ab||" at the first match only.
  std::string first = "ab|";
  // For a std::string the number is a starting position, so this appends line from its third byte
  // on, giving "ab||" and the rest unchanged. With a char pointer the same call would append just
  // the first two bytes.
  first.append(line, 2);
  // Joined with append: GCC 12 misreads the inlined string sums.
  const auto around = [](const char* before, const std::string& middle, const char* after) {
    std::string text(before);
    text.append(middle).append(after);
    return text;
  };
  // The short lines before and after show whether the long result keeps its place in the output.
  // The final "z|" has no line end and must not gain one.
  const std::string input = around("x|y\n", line, "\nz|");
  Check({
      {"every one", {"replace", "|", "||"}, input, around("x||y\n", all, "\nz||"), 0, ""},
      {"the first", {"replace-first", "|", "||"}, input, around("x||y\n", first, "\nz||"), 0, ""},
  });
}

// Finding nothing is a success here, unlike grep, where it gives 1. The 5C in 表 is the telling
// case: a byte search would find it and damage the character. An empty OLD is refused with status
// 1, as a usage error.
TEST(QorReplace, ExitStatusIsSedsWhetherOrNotAnythingWasReplaced) {
  Check({
      {"nothing to replace anywhere: 0, the input unchanged",
       {"replace", "zz", "y", kRecords},
       "",
       Sjis(kRecordsText),
       0,
       ""},
      {"a backslash only inside 表 is not an occurrence",
       {"replace", "\\", "/"},
       Sjis("表\n"),
       Sjis("表\n"),
       0,
       ""},
      {"replace-first with nothing to replace",
       {"replace-first", "q", "r"},
       "abc\n",
       "abc\n",
       0,
       ""},
      {"empty input", {"replace", "a", "b"}, "", "", 0, ""},
      {"an error is 2", {"replace", "", "b"}, "a\n", "", 1, "OLD is empty"},
  });
}

// The separator rows share one input: "aXbxc" has one x and one X, so the exact count is 2 and the
// count with -i is 3. Folding is limited to ASCII letters, so the full-width pair stays two
// different characters and gives 1.
TEST(QorMatching, ExactByDefaultAndIgnoreCaseFoldsAsciiOnly) {
  Check({
      {"exact: replace abc leaves ABC", {"replace", "abc", "X"}, "ABC abc\n", "ABC X\n", 0, ""},
      {"-i: ASCII letters either case", {"replace", "-i", "abc", "X"}, "ABC abc\n", "X X\n", 0, ""},
      {"--ignore-case spelled out",
       {"replace", "--ignore-case", "Poster", "X"},
       "poster POSTER\n",
       "X X\n",
       0,
       ""},
      {"exact separator", {"count", "-dx"}, "aXbxc\n", "2\n", 0, ""},
      {"-i separator", {"count", "-i", "-dx"}, "aXbxc\n", "3\n", 0, ""},
      {"-i never folds a double-byte character: ａ (82 81) is not Ａ (82 60)",
       {"count", "-i", "-d", "ａ"},
       Sjis("xＡy\n"),
       "1\n",
       0,
       ""},
      {"grep exact", {"grep", "abc"}, "ABC\nabc\n", "abc\n", 0, ""},
      {"grep -i", {"grep", "-i", "abc"}, "ABC\nabc\n", "ABC\nabc\n", 0, ""},
  });
}

// A line ends at LF, and a CR directly before that LF belongs to the end, not the text. So with CR
// as the separator "a\r\n" counts 1 and "b\rc\r\n" counts 2, and the final "b\r", which has no LF,
// keeps its CR as text that can be replaced.
TEST(QorLines, LineEndsAreKeptAsTheyAre) {
  Check({
      {"CRLF lines keep CRLF", {"field", "-d,", "-f2"}, "a,b\r\nc,d\r\n", "b\r\nd\r\n", 0, ""},
      {"mixed ends, last line without one", {"replace", "a", "b"}, "a\r\na\na", "b\r\nb\nb", 0, ""},
      // A last line without its end: field and count end it, as cut and
      // awk do; replace keeps it as it is, as sed does.
      {"field ends the last line", {"field", "-d,", "-f2"}, "a,b\nc,d", "b\nd\n", 0, ""},
      {"field ends it with a list too", {"field", "-d,", "-f1,2"}, "a,b\nc", "a,b\nc\n", 0, ""},
      {"count ends it", {"count", "-d,"}, "a,b\nc", "2\n1\n", 0, ""},
      {"field -z ends it with NUL",
       {"field", "-z", "-d,", "-f2"},
       std::string("a,b\0c,d", 7),
       std::string("b\0d\0", 4),
       0,
       ""},
      {"the CR of CRLF is not part of the source",
       {"count", "--escapes", "-d", "\\x0D"},
       "a\r\nb\rc\r\n",
       "1\n2\n",
       0,
       ""},
      {"a CR at the very end, without LF, is text",
       {"replace", "--escapes", "\\x0D", "<CR>"},
       "a\r\nb\r",
       "a\r\nb<CR>",
       0,
       ""},
      {"empty lines stay empty", {"replace", "a", "b"}, "\n\r\n\na\n", "\n\r\n\nb\n", 0, ""},
      {"count writes LF after each number, whatever the line end",
       {"count", "-d,"},
       "a,b\r\nc",
       "2\n1\n",
       0,
       ""},
      {"a long line, past the read chunk",
       {"replace", "\\", "/"},
       std::string(200000, 'a') + "\\" + Sjis("表") + "\n" + "b\\\n",
       std::string(200000, 'a') + "/" + Sjis("表") + "\n" + "b/\n",
       0,
       ""},
  });
}

// With -w line ends are ordinary text. The sample has 5 lines of 3 separators, 15 in all, so it
// counts 16, and the total is 16 + 2 + 16 = 34. For the same reason field 4 runs from 備考 over the
// line end to the 1 that starts the next line.
TEST(QorWhole, EachInputIsOneSource) {
  Check({
      {"count over the whole input",
       {"count", "-w", "--escapes", "-d", "\\x0A"},
       "a\nb\nc",
       "3\n",
       0,
       ""},
      {"replace across line ends",
       {"replace", "--whole", "--escapes", "\\x0D\\x0A", "\\x0A"},
       "a\r\nb\r\n",
       "a\nb\n",
       0,
       ""},
      {"replace-first: the first of the whole input",
       {"replace-first", "-w", "a", "b"},
       "a\na\n",
       "b\na\n",
       0,
       ""},
      {"several inputs are named, as wc names them, with a total",
       {"count", "-w", "-d|", kRecords, "-", kRecords},
       "a|b",
       "16 " + kRecords + "\n2 -\n16 " + kRecords + "\n34 total\n",
       0,
       ""},
      {"standard input without an operand is not named",
       {"count", "-w", "-d|"},
       "a|b",
       "2\n",
       0,
       ""},
      {"one file operand is named, as wc names it, with no total",
       {"count", "-w", "-d|", kRecords},
       "",
       "16 " + kRecords + "\n",
       0,
       ""},
      {"- as the one operand is named -", {"count", "-w", "-d|", "-"}, "a|b", "2 -\n", 0, ""},
      {"field of a whole file",
       {"field", "-w", "-d|", "-f", "4", kRecords},
       "",
       Sjis("備考\n1"),
       0,
       ""},
  });
}

// Conversion and escapes work together: 表\x40 becomes 95 5C 40, which matches the start of the
// text but not the second 表. With --raw neither happens, so \x41 is four characters and "\x41A"
// leaves "XA". Refusals end with the command's own status, 1 for replace and 2 for count.
TEST(QorArguments, ConversionEscapesAndRaw) {
  Check({
      {"UTF-8 argument converted to Shift_JIS",
       {"replace", "表紙", "cover"},
       "\x95\x5C\x8E\x86\n",
       "cover\n",
       0,
       ""},
      {"\\xNN gives a byte", {"field", "--escapes", "-d", "\\x7C", "-f2"}, "a|b\n", "b\n", 0, ""},
      {"\\xNN between converted text",
       {"replace", "--escapes", "表\\x40", "X"},
       "\x95\x5C\x40\x95\x5C\n",
       "X\x95\x5C\n",
       0,
       ""},
      {"\\\\ is one backslash", {"replace", "--escapes", "\\\\", "/"}, "a\\b\n", "a/b\n", 0, ""},
      {"an incomplete escape is text",
       {"replace", "--escapes", "\\x4", "Y"},
       "\\x4\n",
       "Y\n",
       0,
       ""},
      {"--raw takes the bytes as typed",
       {"replace", "--raw", "\x95\x5C", "\x83\x7C"},
       "\x95\x5C\n",
       "\x83\x7C\n",
       0,
       ""},
      {"--raw takes no escapes", {"replace", "-r", "\\x41", "X"}, "\\x41A\n", "XA\n", 0, ""},
      {"a character with no Shift_JIS form is refused by name",
       {"replace", "😀", "x"},
       "a\n",
       "",
       1,
       "OLD ‘😀’ cannot be converted to Shift_JIS"},
      {"NEW is refused the same way",
       {"replace", "a", "é"},
       "a\n",
       "",
       1,
       "NEW ‘é’ cannot be converted to Shift_JIS"},
      {"an argument that is not UTF-8",
       {"count", "-d", "\xFF"},
       "a\n",
       "",
       2,
       "the separator ‘\\xFF’ is not UTF-8 text"},
      {"-- ends the options: OLD may begin with -",
       {"replace", "--", "-x", "y"},
       "a-xb\n",
       "ayb\n",
       0,
       ""},
      {"options after the operands",
       {"field", kRecords, "-d|", "-f2"},
       "",
       Sjis("品名\nポスター\nソファー\nテスト機\nポット\n"),
       0,
       ""},
      {"grouped short options", {"replace", "-wi", "A", "b"}, "aA", "bb", 0, ""},
      {"an abbreviated long option", {"field", "--delim=,", "--fie=2"}, "a,b\n", "b\n", 0, ""},
      {"long options with =", {"field", "--delimiter=,", "--fields=2"}, "a,b\n", "b\n", 0, ""},
  });
}

// The status depends on the command as well as the error: a bad argument is 2 for count but 1 for
// field and replace. An empty separator is an error even when the input is empty, so scripts see
// the mistake whatever the data. The three plugin rows fail at different points: a file that is no
// library, a library without the methods, and a path that does not exist.
TEST(QorErrors, ClearMessagesAndThePeersStatus) {
  Check({
      {"a missing file is named",
       {"count", "-d,", "/nonexistent/data.csv"},
       "",
       "",
       2,
       "qor count: /nonexistent/data.csv: No such file or directory"},

      {"a directory is no input", {"count", "-d,", "/"}, "", "", 2, "/: Is a directory"},
      {"an empty separator",
       {"count", "-d", "", kRecords},
       "",
       "",
       2,
       "qor count: the separator is empty"},
      {"an empty separator, even with empty input",
       {"count", "-d", ""},
       "",
       "",
       2,
       "the separator is empty"},
      {"field number 0",
       {"field", "-d,", "-f0"},
       "a,b\n",
       "",
       1,
       "'0' is not a field list: fields are numbered from 1"},
      {"an empty OLD", {"replace", "", "x"}, "abc\n", "", 1, "qor replace: OLD is empty"},
      {"a library that does not load",
       {"--plugin", kRecords, "count"},
       "a\n",
       "",
       2,
       "cannot load " + kRecords},
      {"a library without the string methods",
       {"--plugin=" + kIncompletePlugin, "count"},
       "a\n",
       "",
       2,
       "does not register qor_StrCheckType, qor_CountFields, qor_NthField, qor_ReplaceAll, "
       "qor_Replace as expected"},
      {"--plugin after the command",
       {"count", "--plugin", "/nonexistent/lib.so"},
       "a\n",
       "",
       2,
       "cannot load /nonexistent/lib.so"},
  });
}

// Where a fragment runs from the error over the line break into "Try", it also proves that nothing
// stands between the two lines. 18446744073709551615 is 2^64 - 1: it fits an unsigned 64-bit
// integer and is still refused, so catching overflow while parsing is not enough.
TEST(QorErrors, MistypedCommandLineGivesOneLineAndWhereToFindHelp) {
  Check({
      {"a mistyped long option",
       {"field", "--fild", "2"},
       "",
       "",
       1,
       "qor field: unknown option '--fild'\nTry 'qor field --help' for more information.\n"},
      {"a mistyped short option",
       {"count", "-x"},
       "",
       "",
       2,
       "qor count: unknown option '-x'\nTry 'qor count --help' for more information.\n"},
      {"-d belongs to count and field only",
       {"replace", "-d,", "a", "b"},
       "",
       "",
       1,
       "qor replace: unknown option '-d'"},
      {"an option without its value",
       {"field", "-f"},
       "",
       "",
       1,
       "qor field: option '-f' needs a value\nTry 'qor field --help'"},
      {"a field number that is no number",
       {"field", "-f", "two"},
       "",
       "",
       1,
       "qor field: 'two' is not a field list"},
      {"a field number past cut's largest",
       {"field", "-f", "18446744073709551615"},
       "",
       "",
       1,
       "field number '18446744073709551615' is too large"},
      {"field without -f", {"field", "-d,"}, "", "", 1, "give them with -f LIST"},
      {"an ambiguous abbreviation", {"field", "-f1", "--o=x"}, "", "", 1, "ambiguous option '--o'"},
      {"a value given to a switch",
       {"count", "--whole=3"},
       "",
       "",
       2,
       "option '--whole' takes no value"},
      {"replace without NEW", {"replace", "a"}, "", "", 1, "qor replace: missing NEW"},
      {"an unknown command",
       {"cut", "-f2"},
       "",
       "",
       2,
       "qor: unknown command 'cut'\nTry 'qor --help' for more information.\n"},
      {"no command at all",
       {},
       "",
       "",
       2,
       "qor: missing command\nTry 'qor --help' for more information.\n"},
  });
}

TEST(QorHelp, ReadsAsAUserExpects) {
  const qortest::ProgramResult main = RunProgram(kQor, {"--help"}, "");
  EXPECT_EQ(main.exitStatus, 0);
  EXPECT_EQ(main.err, "");
  // The spaces after the command names keep "replace " from being satisfied by "replace-first"
  // alone.
  for (const char* fragment : {"Usage: qor [--plugin=PATH] COMMAND", "count ", "field ", "replace ",
                               "replace-first ", "Exit status:"}) {
    EXPECT_NE(main.out.find(fragment), std::string::npos) << fragment << "\n" << main.out;
  }

  // What the help of one command must show: usage has to be the very start of the text, while
  // exitStatus may stand anywhere in it.
  struct CommandHelp {
    const char* command;
    const char* usage;
    const char* exitStatus;
  };
  // The line breaks inside the exit status texts are part of the match, so wrapping the help
  // differently means changing these strings.
  const CommandHelp kCommands[] = {
      {"count", "Usage: qor count [-d SEP]", "Exit status: 0 done, 2 error (as awk's)."},
      {"field", "Usage: qor field -f LIST [-d SEP]", "Exit status: 0 done, 1 error (as cut's)."},
      {"replace", "Usage: qor replace [OPTION]... OLD NEW [FILE]...",
       "Exit status: 0 done (whether or not anything was replaced), 1 usage\nerror, 2 an input "
       "could not be read, 4 an I/O error (as sed's)."},
      {"replace-first", "Usage: qor replace-first [OPTION]... OLD NEW",
       "Exit status: 0 done (whether or not anything was replaced), 1 usage\nerror, 2 an input "
       "could not be read, 4 an I/O error (as sed's)."},
  };
  for (const CommandHelp& help : kCommands) {
    SCOPED_TRACE(help.command);
    const qortest::ProgramResult result = RunProgram(kQor, {help.command, "--help"}, "");
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.err, "");
    // With a start position of 0, rfind can match only at the beginning, which makes this a prefix
    // test.
    EXPECT_EQ(result.out.rfind(help.usage, 0), 0u) << result.out;
    for (const char* fragment :
         {help.exitStatus, "--ignore-case", "ASCII letters", "--raw", "--whole", "Example:"}) {
      EXPECT_NE(result.out.find(fragment), std::string::npos) << fragment << "\n" << result.out;
    }
    // The other spellings give the same text; help needs no library.
    EXPECT_EQ(RunProgram(kQor, {"help", help.command}, "").out, result.out);
    // The plugin path does not exist, so this would fail if help tried to load a library first.
    EXPECT_EQ(RunProgram(kQor, {"--plugin", "/nonexistent", help.command, "-h"}, "").out,
              result.out);
  }
}

// A temporary directory of the test's own, removed with what it holds.
using QorFiles = qortest::ScratchFolder;

// Short lines of every kind, many of them, so that they cross every run of
// lines and every read: one number for each, in order, from a file, from a
// pipe and written line by line.
TEST_F(QorFiles, CountGivesOneNumberForEveryLine) {
  // The seed is printed and repeated in the failure messages; setting it here in place of
  // random_device replays the same input. The generator is used directly with %, not through a
  // distribution, whose results may differ between standard libraries.
  const unsigned seed = std::random_device()();
  std::printf("seed %u\n", seed);
  std::mt19937 random(seed);
  std::string input;
  std::string expected;
  std::string firstLines;  // the first thousand, for --line-buffered
  std::string firstExpected;
  for (int line = 0; line < 300000; ++line) {
    // Zero to nine characters, so empty lines occur often. Commas and a's are each drawn two times
    // in five and a CR one time in five.
    std::string text(random() % 10, 'a');
    for (char& c : text) c = "aa,,\r"[random() % 5];
    const std::string end = random() % 8 == 0 ? "\r\n" : "\n";
    // A CR just before an LF ends the line with it; the one before a CRLF
    // is text.
    std::string source = text;
    // The text "a,\r" followed by "\n" is the same bytes as "a," with a CRLF end, so the count
    // must be that of "a,". Followed by "\r\n", the text keeps its CR.
    if (end == "\n" && !source.empty() && source.back() == '\r') source.pop_back();
    const auto separators = std::count(source.begin(), source.end(), ',');
    // Tested after the CR is taken off: a text of one CR before LF is an empty line and counts 0,
    // not 1.
    const std::string number = source.empty() ? "0" : std::to_string(separators + 1);
    input += text + end;
    expected += number + "\n";
    if (line < 1000) {
      firstLines += text + end;
      firstExpected += number + "\n";
    }
  }
  input += "a,b";  // a last line without an end
  expected += "2\n";
  const std::string path = Make("short.csv", input);
  const qortest::ProgramResult fromFile = RunProgram(kQor, {"count", "-d,", path}, "");
  EXPECT_EQ(fromFile.exitStatus, 0) << fromFile.err;
  // EXPECT_TRUE on purpose: on a mismatch EXPECT_EQ would print two strings of 300001 lines each.
  EXPECT_TRUE(fromFile.out == expected) << "from a file, seed " << seed;
  const qortest::ProgramResult fromPipe = RunProgram(kQor, {"count", "-d,"}, input);
  EXPECT_EQ(fromPipe.exitStatus, 0) << fromPipe.err;
  EXPECT_TRUE(fromPipe.out == expected) << "from a pipe, seed " << seed;
  const qortest::ProgramResult lineByLine =
      RunProgram(kQor, {"count", "--line-buffered", "-d,"}, firstLines);
  // A thousand lines are few enough to compare with EXPECT_EQ and see the difference.
  EXPECT_EQ(lineByLine.out, firstExpected) << "line-buffered, seed " << seed;
}

// Works on a copy, so that even a command that did write to its input could not spoil the sample
// for other tests.
TEST_F(QorFiles, NoInputIsModified) {
  const std::string original = FileBytes(kRecords);
  const std::string path = Make("records.txt", original);
  for (const std::vector<std::string>& arguments :
       std::vector<std::vector<std::string>>{{"replace", "\\", "/", path},
                                             {"replace-first", "-w", "|", "", path},
                                             {"field", "-d|", "-f2", path},
                                             {"count", "-d|", path}}) {
    SCOPED_TRACE(arguments[0]);
    const qortest::ProgramResult result = RunProgram(kQor, arguments, "");
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(FileBytes(path), original);
  }
}

// Both commands must fail on the size alone; reading 5 GiB of zeros first would make the test very
// slow.
TEST_F(QorFiles, AnInputTooLongForAHostStringIsRefusedUpFront) {
  // Sparse: 5 GiB long, no disk used, and never read.
  const std::string path = Make("huge.csv", "");
  // 5 shifted by 30 is 5368709120, the number the message must show. The LL is needed because the
  // result does not fit an int.
  ASSERT_EQ(truncate(path.c_str(), 5LL << 30), 0);
  const std::string small = Make("small.csv", "a,b\n");
  for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
           {"count", "-w", "-d,", small, path}, {"replace", "--whole", "a", "b", path}}) {
    SCOPED_TRACE(arguments[0]);
    const qortest::ProgramResult result = RunProgram(kQor, arguments, "");
    // An input past a limit is a run that cannot go on: 4 for replace, as sed's.
    EXPECT_EQ(result.exitStatus, arguments[0] == "count" ? 2 : 4);
    // As cat and wc: the other inputs are still processed.
    const std::string expected =
        arguments[0] == "count" ? "2 " + small + "\n2 total\n" : std::string();
    EXPECT_EQ(result.out, expected);
    EXPECT_NE(result.err.find(path + ": 5368709120 bytes is more than a host string holds"),
              std::string::npos)
        << result.err;
  }
  // Standard input redirected from the file is sized up front as well.
  const qortest::ProgramResult redirected = RunProgram(kQor, {"count", "-w", "-d,"}, "", path);
  // The message names standard input, because qor sees an open file here and not its path.
  EXPECT_EQ(redirected.exitStatus, 2);
  EXPECT_NE(redirected.err.find("standard input: 5368709120 bytes is more"), std::string::npos)
      << redirected.err;
}

// A list is a set, not an order: 3,1,1-2 selects fields 1, 2 and 3 once each, in the order of the
// line. A field past the last adds no separator, so 1,5 of "a,b" is "a", while an existing empty
// field does: 1,3 of "a,b," is "a,". With -s lines without the separator are dropped, and the
// empty line with them.
TEST(QorFields, ListsRangesAndTheLinesWithoutTheSeparator) {
  Check({
      {"a list", {"field", "-d,", "-f1,3"}, "a,b,c,d\n", "a,c\n", 0, ""},
      {"a range", {"field", "-d,", "-f2-3"}, "a,b,c,d\n", "b,c\n", 0, ""},
      {"an open range", {"field", "-d,", "-f3-"}, "a,b,c,d\n", "c,d\n", 0, ""},
      {"a range from the start", {"field", "-d,", "-f-2"}, "a,b,c\n", "a,b\n", 0, ""},
      {"the order of the line, each once",
       {"field", "-d,", "-f3,1,1-2"},
       "a,b,c\n",
       "a,b,c\n",
       0,
       ""},
      {"fields past the last are left out", {"field", "-d,", "-f1,5"}, "a,b\n", "a\n", 0, ""},
      {"an empty last field is a field", {"field", "-d,", "-f1,3"}, "a,b,\n", "a,\n", 0, ""},
      {"--output-delimiter",
       {"field", "-d,", "-f1,2", "--escapes", "--output-delimiter=\\t"},
       "a,b\n",
       "a\tb\n",
       0,
       ""},
      {"a line without SEP is printed whole",
       {"field", "-d,", "-f2"},
       "abc\na,b\n",
       "abc\nb\n",
       0,
       ""},
      {"... also for a list", {"field", "-d,", "-f1,2"}, "abc\n", "abc\n", 0, ""},
      {"-s leaves it out", {"field", "-s", "-d,", "-f2"}, "abc\na,b\n\n", "b\n", 0, ""},
      {"field 2 that is empty", {"field", "-d,", "-f2"}, "a,\n", "\n", 0, ""},
      {"field 2 past the last of a delimited line", {"field", "-d|", "-f3"}, "a|b\n", "\n", 0, ""},
      {"the 7C of ポ divides nothing in a list",
       {"field", "-d|", "-f1,2"},
       Sjis("ポ|ポ\nポ\n"),
       Sjis("ポ|ポ\nポ\n"),
       0,
       ""},
      {"a decreasing range",
       {"field", "-d,", "-f3-2"},
       "",
       "",
       1,
       "the field range '3-2' decreases"},
  });
}

// Escapes are read from left to right, so in \\t the first two characters become one backslash and
// the t stays a letter. Read the other way it would end in a TAB. With -w each LF of "a\nb\n" can
// match, the last one too, so both become CRLF.
TEST(QorArguments, EscapesUsersType) {
  Check({
      {"\\t", {"count", "--escapes", "-d", "\\t"}, "a\tb\n", "2\n", 0, ""},
      {"\\n with --whole", {"count", "-w", "--escapes", "-d", "\\n"}, "a\nb", "2\n", 0, ""},
      {"\\r", {"replace", "--escapes", "\\r", "R"}, "a\rb\n", "aRb\n", 0, ""},
      {"\\r\\n in NEW",
       {"replace", "-w", "--escapes", "\\n", "\\r\\n"},
       "a\nb\n",
       "a\r\nb\r\n",
       0,
       ""},
      {"\\x09 and \\t are the same byte",
       {"count", "--escapes", "-d", "\\x09"},
       "a\tb\n",
       "2\n",
       0,
       ""},
      {"\\\\t is a backslash and a t",
       {"replace", "--escapes", "\\\\t", "X"},
       "a\\tb\n",
       "aXb\n",
       0,
       ""},
  });
}

// A lenient conversion would turn ¥ into the byte 5C, and replacing ¥ would then change every
// backslash in a path. Such characters are refused in OLD, NEW and the separator alike, and the
// message shows what they would have become. Someone who does mean the byte can write \x5C with
// --escapes.
TEST(QorArguments, CharactersThatWouldReadBackAsOthersAreRefused) {
  Check({
      {"¥ would be the backslash 5C",
       {"replace", "¥", "円"},
       "a\\b\n",
       "",
       1,
       "OLD ‘¥’ cannot be converted to Shift_JIS: ‘¥’ (U+00A5) would become ‘\\\\’"},
      {"‾ would be the tilde 7E",
       {"count", "-d", "‾"},
       "a~b\n",
       "",
       2,
       "(U+203E) would become ‘~’"},
      {"— would be ― (81 5C)",
       {"replace", "a", "—"},
       "a\n",
       "",
       1,
       "NEW ‘—’ cannot be converted to Shift_JIS: ‘—’ (U+2014) would become"},
      {"the escape still gives the byte",
       {"replace", "--escapes", "\\x5C", "/"},
       "a\\b\n",
       "a/b\n",
       0,
       ""},
  });
}

TEST(QorGrep, OptionsAndStatusesAsGreps) {
  // S is the second byte of 全 {91 53}: byte greps find Sサイズ inside 全サイズ.
  const std::string text = Sjis("全サイズ\nSサイズ\nMサイズ\n");
  Check({
      {"the line that holds it, not the decoy",
       {"grep", "Sサイズ"},
       text,
       Sjis("Sサイズ\n"),
       0,
       ""},
      {"none: status 1", {"grep", "Lサイズ"}, text, "", 1, ""},
      {"-v", {"grep", "-v", "Sサイズ"}, text, Sjis("全サイズ\nMサイズ\n"), 0, ""},
      {"-c", {"grep", "-c", "サイズ"}, text, "3\n", 0, ""},
      {"-c with none: 0 and status 1", {"grep", "-c", "XL"}, text, "0\n", 1, ""},
      {"-n", {"grep", "-n", "Mサイズ"}, text, Sjis("3:Mサイズ\n"), 0, ""},
      {"-q prints nothing", {"grep", "-q", "サイズ"}, text, "", 0, ""},
      {"-q with none", {"grep", "-q", "XL"}, text, "", 1, ""},
      {"-H names standard input", {"grep", "-H", "M"}, "M\n", "(standard input):M\n", 0, ""},
      {"-h with several inputs",
       {"grep", "-h", "1", kRecords, kRecords},
       "",
       Sjis("1|ポスター|C:\\資料\\表紙\\poster.png|十枚\n") +
           Sjis("1|ポスター|C:\\資料\\表紙\\poster.png|十枚\n"),
       0,
       ""},
      {"several inputs are named",
       {"grep", "-n", "4|", kRecords, "-"},
       "4|x\n",
       kRecords + Sjis(":5:4|ポット|E:\\表計算\\能力\\予算.xls|予備\n") +
           "(standard input):1:4|x\n",
       0,
       ""},
      {"a last line without its end gets one", {"grep", "b"}, "a\nb", "b\n", 0, ""},
      {"CRLF kept", {"grep", "b"}, "b\r\n", "b\r\n", 0, ""},
      {"an error is 2 even after a match",
       {"grep", "a", "-", "/nonexistent/x"},
       "a\n",
       "(standard input):a\n",
       2,
       "/nonexistent/x: No such file or directory"},
      {"-q: a match is 0 even with an error",
       {"grep", "-q", "a", "-", "/nonexistent/x"},
       "a\n",
       "",
       0,
       ""},
      {"an empty PATTERN matches every line", {"grep", ""}, "a\n\n", "a\n\n", 0, ""},
      {"missing PATTERN", {"grep"}, "", "", 2, "missing PATTERN"},
  });
}

// The failed input adds nothing to the output but still decides the status at the end: 2 for count
// and replace, 1 for field. The sample given twice around the missing file yields ten numbers,
// which shows that the input after the failure was read.
TEST(QorErrors, AMissingFileAmongSeveralIsReportedAndTheOthersRun) {
  Check({
      {"count goes on after it",
       {"count", "-d|", kRecords, "/nonexistent/data.csv", kRecords},
       "",
       "4\n4\n4\n4\n4\n4\n4\n4\n4\n4\n",
       2,
       "qor count: /nonexistent/data.csv: No such file or directory"},
      {"replace too",
       {"replace", "a", "b", "/nonexistent/x", "-"},
       "a\n",
       "b\n",
       2,
       "/nonexistent/x: No such file or directory"},
      {"a directory among them",
       {"field", "-d,", "-f1", "/", "-"},
       "a,b\n",
       "a\n",
       1,
       "qor field: /: Is a directory"},
  });
}

// The quoting switches between '...' for plain text and $'...' for control characters in octal:
// ESC is \033 and LF is \012. The message thus stays on one line, and text after a newline in a
// file name cannot pass for a message of qor.
TEST(QorErrors, FileNamesAreQuotedAsCoreutilsQuoteThem) {
  Check({
      {"a space",
       {"count", "/nonexistent/a b"},
       "",
       "",
       2,
       "qor count: '/nonexistent/a b': No such file or directory"},
      {"an escape sequence cannot reach the terminal",
       {"count", "/nonexistent/\x1B[2J\nqor count: forged"},
       "",
       "",
       2,
       "qor count: '/nonexistent/'$'\\033''[2J'$'\\012''qor count: forged': No such file"},
  });
  // The table looks for a fragment, which would also be found if the raw byte stood elsewhere in
  // the message. This run checks that no ESC is written at all.
  const qortest::ProgramResult result = RunProgram(kQor, {"count", "/nonexistent/\x1B[2J"}, "");
  EXPECT_EQ(result.err.find('\x1B'), std::string::npos) << result.err;
}

// The system loader looks for a name without a slash in its search path, so which library runs
// would depend on the environment. An empty value is refused too, and not read as a request for
// the built-in choice.
TEST(QorLibrary, APluginArgumentMustBeAPath) {
  Check({
      {"a bare name would go to the loader's search path",
       {"--plugin", "libqorsjis.so", "count"},
       "a\n",
       "",
       2,
       "--plugin 'libqorsjis.so' is a bare name"},
      {"after the command too",
       {"count", "--plugin=libqorsjis.so"},
       "a\n",
       "",
       2,
       "give a path such as './libqorsjis.so'"},
      {"an empty --plugin= is no default",
       {"--plugin=", "count"},
       "a\n",
       "",
       2,
       "--plugin needs the path of the library"},
  });
}

TEST(QorVersion, ComesFromTheProjectAndNamesTheLibraryLoaded) {
  const qortest::ProgramResult result = RunProgram(kQor, {"--version"}, "");
  EXPECT_EQ(result.exitStatus, 0);
  // The default library is expected beside the binary. canonical resolves symbolic links, so the
  // test needs the path in the same resolved form that qor prints.
  const std::string library =
      (std::filesystem::canonical(kQor).parent_path() / "libqorsjis.so").string();
  EXPECT_EQ(result.out, std::string("qor (qorsjis) ") + QOR_PROJECT_VERSION +
                            "\nlibrary: " + library + ", plug-in interface version 5\n");
  // The option gives the same text after a command as before one.
  EXPECT_EQ(RunProgram(kQor, {"grep", "--version"}, "").out, result.out);

  // A library that is not qorsjis is named as such, after qor's own line.
  const qortest::ProgramResult other =
      RunProgram(kQor, {"--plugin=" + kIncompletePlugin, "--version"}, "");
  EXPECT_EQ(other.exitStatus, 2);
  // qor's own line is already on standard output when the library is refused, so a user still
  // learns the version of the tool from a failed run.
  EXPECT_EQ(other.out, std::string("qor (qorsjis) ") + QOR_PROJECT_VERSION + "\n");
  EXPECT_NE(other.err.find(kIncompletePlugin + " is not the qorsjis library"), std::string::npos)
      << other.err;
}

// あ| is E3 81 82 7C in UTF-8. Read as pairs that is E3 81 and 82 7C, which hides the separator, so
// both lines count 1 instead of 2. The warning changes neither the count nor the status. Comparing
// all of standard error shows that it comes once, although two lines would call for it.
TEST(QorInput, TheUtf8WarningComesOncePerInputNamingIt) {
  const qortest::ProgramResult result =
      RunProgram(kQor, {"count", "-d|", "-", kRecords}, "あ|b\nい|c\n");
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(result.out, "1\n1\n4\n4\n4\n4\n4\n");
  EXPECT_EQ(result.err,
            "qor count: warning: standard input looks like UTF-8, not Shift_JIS; its results "
            "would be wrong. Convert it first: iconv -f UTF-8 -t CP932\n")
      << "once for standard input, never for the Shift_JIS sample";
  const qortest::ProgramResult plain = RunProgram(kQor, {"count", "-d|"}, "a|b\n");
  EXPECT_EQ(plain.err, "") << "ASCII is no reason to warn";
}

TEST_F(QorFiles, TheUtf8WarningNamesTheFileAndTheCommand) {
  // The space in the name makes quoting necessary, both in the warning and in the iconv command it
  // suggests, which can then be pasted into a shell.
  const std::string path = Make("utf8 notes.txt", "メモ|b\n");
  const qortest::ProgramResult result = RunProgram(kQor, {"replace", "-w", "|", ",", path}, "");
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_NE(result.err.find("warning: '" + path +
                            "' looks like UTF-8, not Shift_JIS; its results would be wrong. "
                            "Convert it first: iconv -f UTF-8 -t CP932 '" +
                            path + "'"),
            std::string::npos)
      << result.err;
}

// A reader that hangs is ended by timeout after 10 seconds and prints "failed", which breaks the
// expected twenty lines of 2. The wait ends each round's writer before the next round uses the
// same pipe, so no data can cross from one round to another.
TEST_F(QorFiles, ANamedPipeIsOpenedOnceAndLosesNothing) {
  // Opened twice, the pipe lost a finished writer's bytes and the second open
  // waited for ever: 20 runs in a row must each give the answer.
  const qortest::ProgramResult result = Shell(
      "mkfifo \"$D/f\" || exit 9; i=0; while [ $i -lt 20 ]; do i=$((i+1)); "
      "(printf 'a|b\\n' > \"$D/f\") & timeout 10 \"$Q\" count -d'|' \"$D/f\" || echo failed; "
      "wait; done");
  EXPECT_EQ(result.exitStatus, 0) << result.err;
  std::string expected;
  for (int i = 0; i < 20; ++i) expected += "2\n";
  EXPECT_EQ(result.out, expected);
}

// The shell opens f.csv for appending and qor also gets it as its second input. g.csv comes first
// and its result lands in f.csv, so reading f.csv afterwards would feed qor its own output. The
// timeout ends the run if that should happen.
TEST_F(QorFiles, StandardOutputThatIsAnInputIsRefused) {
  const std::string path = Make("f.csv", "a,b\n");
  const std::string other = Make("g.csv", "c,d\n");
  // Appending to an input: without the check the file grows for ever.
  const qortest::ProgramResult result =
      Shell("exec timeout 10 \"$Q\" replace , ';' \"$D/g.csv\" \"$D/f.csv\" >> \"$D/f.csv\"");
  EXPECT_EQ(result.exitStatus, 2);
  EXPECT_NE(result.err.find("qor replace: " + path + ": input file is output file"),
            std::string::npos)
      << result.err;
  // The file keeps its own line and gains the one from g.csv; its own comma is not replaced,
  // because it was refused as an input.
  EXPECT_EQ(FileBytes(path), "a,b\nc;d\n") << "the other input is still processed";
  EXPECT_EQ(FileBytes(other), "c,d\n");
}

TEST_F(QorFiles, InPlaceEditsAsSedDoes) {
  const std::string path = Make("a.txt", Sjis("C:\\表\\x\n"));
  // A mode unlike the common default of 0644, so that a new file made without copying the mode
  // would be noticed.
  ASSERT_EQ(chmod(path.c_str(), 0640), 0);
  const std::string second = Make("b.txt", "y\\z\n");
  const qortest::ProgramResult result =
      RunProgram(kQor, {"replace", "--in-place=.orig", "\\", "/", path, second}, "");
  EXPECT_EQ(result.exitStatus, 0) << result.err;
  EXPECT_EQ(result.out, "");
  // Both backslashes have changed and the 5C inside 表 has not; the backup checked below still
  // holds the old bytes.
  EXPECT_EQ(FileBytes(path), Sjis("C:/表/x\n"));
  EXPECT_EQ(FileBytes(second), "y/z\n");
  EXPECT_EQ(FileBytes(path + ".orig"), Sjis("C:\\表\\x\n"));
  struct stat info;
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  // The mask drops the file type from st_mode and keeps the permission bits with set-user-ID,
  // set-group-ID and sticky.
  EXPECT_EQ(info.st_mode & 07777, 0640u) << "permissions kept";

  // No suffix this time, so no further backup may appear: the count of files below relies on it.
  // The slash replaced here was written by the run before.
  const qortest::ProgramResult plain =
      RunProgram(kQor, {"replace-first", "--in-place", "/", "-", second}, "");
  EXPECT_EQ(plain.exitStatus, 0) << plain.err;
  EXPECT_EQ(FileBytes(second), "y-z\n");
  std::size_t files = 0;
  // Counts a.txt, b.txt and a .orig for each, 4 in all; a temporary file left behind would make it
  // more.
  for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
    (void)entry;
    ++files;
  }
  EXPECT_EQ(files, 4u) << "the two files, their backups, and no temporary file";
}

TEST_F(QorFiles, InPlaceLeavesTheOriginalUntouchedOnAnyError) {
  std::string big;
  // 20000 lines of 17 bytes are 340000 bytes. The limit of 64 blocks is far below that whether the
  // shell counts in 512 or 1024 bytes, so some of the new file is written before the failure.
  for (int i = 0; i < 20000; ++i) big += "line,with,fields\n";
  const std::string path = Make("big.csv", big);
  // The file size limit makes the write of the new file fail part way (with
  // SIGXFSZ ignored, write gives EFBIG).
  const qortest::ProgramResult failing =
      Shell("trap '' XFSZ; ulimit -f 64; exec \"$Q\" replace --in-place , ';' \"$D/big.csv\"");
  EXPECT_EQ(failing.exitStatus, 4) << "an I/O error, as sed's";
  EXPECT_NE(failing.err.find("File too large; " + path + " is unchanged"), std::string::npos)
      << failing.err;
  // Comparing the whole file shows that the new text goes to another file first and takes the
  // original's place only when complete.
  EXPECT_EQ(FileBytes(path), big);

  // No temporary file can be made in a folder we may not write.
  ASSERT_EQ(chmod(dir_.c_str(), 0500), 0);
  const qortest::ProgramResult readOnly =
      RunProgram(kQor, {"replace", "--in-place", ",", ";", path}, "");
  // Restored before any check, because the folder's contents can be removed only while it is
  // writable.
  chmod(dir_.c_str(), 0700);
  // For root the edit succeeds and the file does change, so these checks would fail.
  if (geteuid() != 0) {  // root writes anywhere
    EXPECT_EQ(readOnly.exitStatus, 4);
    EXPECT_NE(readOnly.err.find("cannot make a temporary file in"), std::string::npos)
        << readOnly.err;
    EXPECT_EQ(FileBytes(path), big);
  }
  std::size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
    (void)entry;
    ++files;
  }
  // Holds for root as well: a finished edit leaves one file, just as a refused one does.
  EXPECT_EQ(files, 1u) << "the temporary file is removed";

  // Two different refusals: naming no file at all is a usage error with status 1, while naming
  // standard input is 2.
  Check({{"standard input is not edited",
          {"replace", "--in-place", "a", "b", "-"},
          "a\n",
          "",
          2,
          "standard input cannot be edited in place"},
         {"--in-place needs FILEs",
          {"replace", "--in-place", "a", "b"},
          "",
          "",
          1,
          "--in-place needs the FILEs to edit"}});
}

// Reads from fd until `want` has arrived or about 5 s have passed.
std::string ReadFor(int fd, const std::string& want) {
  // Everything received is kept and searched, so a text that arrives in two reads is still found.
  // The result may lack want, after the time is up or the input has ended, so callers must search
  // it again.
  std::string got;
  // 50 rounds of at most 100 ms give the 5 seconds; rounds that do bring data count as well.
  for (int i = 0; i < 50 && got.find(want) == std::string::npos; ++i) {
    pollfd p{fd, POLLIN, 0};
    // Silence is not the end: the loop tries again until its rounds are used up.
    if (poll(&p, 1, 100) <= 0) continue;
    char chunk[256];
    const ssize_t n = read(fd, chunk, sizeof chunk);
    if (n <= 0) break;
    got.append(chunk, static_cast<std::size_t>(n));
  }
  return got;
}

TEST(QorOutput, EachLineShowsAtOnceOnATerminalAndWithLineBuffered) {
  // A line typed (written to the pipe) must come out while the input is
  // still open: with block buffering it would wait for the end.
  for (const bool terminal : {true, false}) {
    SCOPED_TRACE(terminal ? "terminal" : "--line-buffered into a pipe");
    int master = -1;
    int slave = -1;
    int outPipe[2] = {-1, -1};
    if (terminal) {
      ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
      termios mode;
      tcgetattr(slave, &mode);
      // Raw mode keeps LF as it is. Otherwise the terminal would deliver "first\r\n", and the
      // search for "first\n" would fail.
      cfmakeraw(&mode);
      tcsetattr(slave, TCSANOW, &mode);
    } else {
      ASSERT_EQ(pipe(outPipe), 0);
    }
    int inPipe[2];
    ASSERT_EQ(pipe(inPipe), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      dup2(inPipe[0], 0);
      // Either the terminal or the pipe becomes standard output, and qor decides on its buffering
      // from what it finds there.
      dup2(terminal ? slave : outPipe[1], 1);
      // Only standard input's reading end stays: the writer's close must be
      // the input's end.
      close(inPipe[1]);
      if (terminal) close(master);
      if (!terminal) close(outPipe[0]);
      // execl stops at the first null pointer, so on the terminal this value ends the argument
      // list and no option is passed. In the other case the null after it ends the list. The cast
      // there is needed because a variadic call does not convert arguments to a pointer.
      const char* lineBuffered = terminal ? nullptr : "--line-buffered";
      execl(kQor.c_str(), kQor.c_str(), "field", "-d,", "-f2", lineBuffered,
            static_cast<char*>(nullptr));
      // Only if the start failed: the child leaves at once, with a status the check below does not
      // accept, and runs none of the remaining tests.
      _exit(127);
    }
    close(inPipe[0]);
    const int reader = terminal ? master : outPipe[0];
    // The test gives up its copy of the writing side, so that ReadFor sees the end if qor stops
    // early and does not wait out its full time.
    if (terminal) close(slave);
    if (!terminal) close(outPipe[1]);
    // The 8 is the exact length of the text. The pipe stays open after the write, so a result seen
    // now cannot come from a flush at the end of input.
    ASSERT_EQ(write(inPipe[1], "a,first\n", 8), 8);
    EXPECT_NE(ReadFor(reader, "first\n").find("first\n"), std::string::npos)
        << "the first line waits for the end of the input";
    // A second line shows that the output is flushed for each line and not just once at the start.
    ASSERT_EQ(write(inPipe[1], "b,second\n", 9), 9);
    EXPECT_NE(ReadFor(reader, "second\n").find("second\n"), std::string::npos);
    // This is the last writing end, so qor now sees the end of its input. It must come before
    // waitpid, or qor would wait for input and the test for qor.
    close(inPipe[1]);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // Kept open until qor has ended, because closing it earlier could make qor's last write fail
    // and change the status.
    close(reader);
  }
}

}  // namespace
