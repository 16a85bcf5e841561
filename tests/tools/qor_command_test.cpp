// qor run as a user runs it: the built binary with arguments, files and
// standard input, its output compared byte for byte. One table per theme;
// each row's name shows in a failure.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/tools/run_program.h"
#include "tests/tools/test_text.h"

namespace {

using qortest::FileBytes;
using qortest::RunProgram;
using qortest::Sjis;

const std::string kQor = QOR_TOOL_PATH;
const std::string kRecords = std::string(QOR_EXAMPLES_DIR) + "/records.txt";
const std::string kIncompletePlugin = QOR_INCOMPLETE_PLUGIN_PATH;

struct Case {
  const char* name;
  std::vector<std::string> arguments;
  std::string input;        // standard input
  std::string out;          // standard output, exactly
  int status;               // exit status
  std::string errFragment;  // in standard error; "" when it must be empty
};

void Check(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const qortest::ProgramResult result = RunProgram(kQor, c.arguments, c.input);
    EXPECT_EQ(result.out, c.out) << c.name;
    EXPECT_EQ(result.exitStatus, c.status) << c.name << "\nstderr: " << result.err;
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
      {"letters in SEP match either case", {"count", "-dx"}, "aXbxc\n", "3\n", 0, ""},
      {"--exact: letters match their own case only",
       {"count", "--exact", "-dx"},
       "aXbxc\n",
       "2\n",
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
      {"letters in OLD match either case",
       {"replace", "poster", "X"},
       "Poster POSTER\n",
       "X X\n",
       0,
       ""},
      {"--exact: letters match their own case only",
       {"replace", "-e", "poster", "X"},
       "Poster poster\n",
       "Poster X\n",
       0,
       ""},
      {"a Japanese OLD and NEW",
       {"replace", "表紙", "カバー"},
       Sjis("表紙の表紙\n"),
       Sjis("カバーのカバー\n"),
       0,
       ""},
  });
}

TEST(QorReplace, ExitStatusTellsWhetherAnythingWasReplaced) {
  Check({
      {"nothing to replace anywhere: 1, the input unchanged",
       {"replace", "zz", "y", kRecords},
       "",
       Sjis(kRecordsText),
       1,
       ""},
      {"a backslash only inside 表 is not an occurrence",
       {"replace", "\\", "/"},
       Sjis("表\n"),
       Sjis("表\n"),
       1,
       ""},
      {"replace-first with nothing to replace",
       {"replace-first", "q", "r"},
       "abc\n",
       "abc\n",
       1,
       ""},
      {"one line with a replacement among many is enough",
       {"replace", "c", "C"},
       "ab\nbc\nab\n",
       "ab\nbC\nab\n",
       0,
       ""},
      {"a replacement by identical bytes still counts",
       {"replace", "p", "p"},
       "pp\n",
       "pp\n",
       0,
       ""},
      {"a folded match replaced by its own bytes counts",
       {"replace", "A", "a"},
       "a\n",
       "a\n",
       0,
       ""},
      {"empty input: nothing replaced", {"replace", "a", "b"}, "", "", 1, ""},
  });
}

TEST(QorLines, LineEndsAreKeptAsTheyAre) {
  Check({
      {"CRLF lines keep CRLF", {"field", "-d,", "-f2"}, "a,b\r\nc,d\r\n", "b\r\nd\r\n", 0, ""},
      {"mixed ends, last line without one", {"replace", "a", "b"}, "a\r\na\na", "b\r\nb\nb", 0, ""},
      {"the CR of CRLF is not part of the source",
       {"count", "-d", "\\x0D"},
       "a\r\nb\rc\r\n",
       "1\n2\n",
       0,
       ""},
      {"a CR at the very end, without LF, is text",
       {"replace", "\\x0D", "<CR>"},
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

TEST(QorWhole, EachInputIsOneSource) {
  Check({
      {"count over the whole input", {"count", "-w", "-d", "\\x0A"}, "a\nb\nc", "3\n", 0, ""},
      {"replace across line ends",
       {"replace", "--whole", "\\x0D\\x0A", "\\x0A"},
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
      {"one result per input, standard input among files",
       {"count", "-w", "-d|", kRecords, "-", kRecords},
       "a|b",
       "16\n2\n16\n",
       0,
       ""},
      {"field of a whole file",
       {"field", "-w", "-d|", "-f", "4", kRecords},
       "",
       Sjis("備考\n1"),
       0,
       ""},
  });
}

TEST(QorArguments, ConversionEscapesAndRaw) {
  Check({
      {"UTF-8 argument converted to Shift_JIS",
       {"replace", "表紙", "cover"},
       "\x95\x5C\x8E\x86\n",
       "cover\n",
       0,
       ""},
      {"\\xNN gives a byte", {"field", "-d", "\\x7C", "-f2"}, "a|b\n", "b\n", 0, ""},
      {"\\xNN between converted text",
       {"replace", "表\\x40", "X"},
       "\x95\x5C\x40\x95\x5C\n",
       "X\x95\x5C\n",
       0,
       ""},
      {"\\\\ is one backslash", {"replace", "\\\\", "/"}, "a\\b\n", "a/b\n", 0, ""},
      {"an incomplete escape is text", {"replace", "\\x4", "Y"}, "\\x4\n", "Y\n", 0, ""},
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
       2,
       "OLD '😀' cannot be converted to Shift_JIS"},
      {"NEW is refused the same way",
       {"replace", "a", "é"},
       "a\n",
       "",
       2,
       "NEW 'é' cannot be converted to Shift_JIS"},
      {"an argument that is not UTF-8",
       {"count", "-d", "\xFF"},
       "a\n",
       "",
       2,
       "the separator '\xFF' is not UTF-8 text"},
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
      {"grouped short options", {"replace", "-we", "A", "b"}, "aA", "ab", 0, ""},
      {"long options with =", {"field", "--delimiter=,", "--field=2"}, "a,b\n", "b\n", 0, ""},
  });
}

TEST(QorErrors, ClearMessagesAndStatus2) {
  Check({
      {"a missing file is named",
       {"count", "-d,", "/nonexistent/data.csv"},
       "",
       "",
       2,
       "qor count: /nonexistent/data.csv: No such file or directory"},
      {"a missing file among good ones: nothing is written",
       {"count", "-d|", kRecords, "/nonexistent/data.csv"},
       "",
       "",
       2,
       "/nonexistent/data.csv: No such file or directory"},
      {"a directory is no input", {"count", "-d,", "/"}, "", "", 2, "/: Is a directory"},
      {"an empty separator",
       {"count", "-d", "", kRecords},
       "",
       "",
       2,
       "qor count: the separator is empty"},
      {"an empty separator, even with empty input",
       {"field", "-d", "", "-f1"},
       "",
       "",
       2,
       "the separator is empty"},
      {"field number 0",
       {"field", "-d,", "-f0"},
       "a,b\n",
       "",
       2,
       "the field number must be 1 or more, not 0"},
      {"a negative field number",
       {"field", "-d,", "-f", "-3"},
       "a,b\n",
       "",
       2,
       "the field number must be 1 or more, not -3"},
      {"an empty OLD", {"replace", "", "x"}, "abc\n", "", 2, "qor replace: OLD is empty"},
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

TEST(QorErrors, MistypedCommandLineGivesOneLineAndTheUsage) {
  Check({
      {"a mistyped long option",
       {"field", "--fild", "2"},
       "",
       "",
       2,
       "qor field: unknown option '--fild'\nUsage: qor field -f N [-d SEP] [OPTION]... "
       "[FILE]...\n"},
      {"a mistyped short option",
       {"count", "-x"},
       "",
       "",
       2,
       "qor count: unknown option '-x'\nUsage: qor count"},
      {"-d belongs to count and field only",
       {"replace", "-d,", "a", "b"},
       "",
       "",
       2,
       "qor replace: unknown option '-d'"},
      {"an option without its value",
       {"field", "-f"},
       "",
       "",
       2,
       "qor field: option '-f' needs a value\nUsage: qor field"},
      {"a field number that is no number",
       {"field", "-f", "two"},
       "",
       "",
       2,
       "qor field: 'two' is not a field number\nUsage:"},
      {"a field number past 32 bits",
       {"field", "-f", "2147483648"},
       "",
       "",
       2,
       "'2147483648' is not a field number"},
      {"field without -f", {"field", "-d,"}, "", "", 2, "give its number with -f N"},
      {"replace without NEW", {"replace", "a"}, "", "", 2, "qor replace: missing NEW"},
      {"an unknown command",
       {"cut", "-f2"},
       "",
       "",
       2,
       "qor: unknown command 'cut'\nUsage: qor count"},
      {"no command at all", {}, "", "", 2, "qor: missing command\nUsage:"},
  });
}

TEST(QorHelp, ReadsAsAUserExpects) {
  const qortest::ProgramResult main = RunProgram(kQor, {"--help"}, "");
  EXPECT_EQ(main.exitStatus, 0);
  EXPECT_EQ(main.err, "");
  for (const char* fragment : {"Usage: qor [--plugin=PATH] COMMAND", "count ", "field ", "replace ",
                               "replace-first ", "Exit status:"}) {
    EXPECT_NE(main.out.find(fragment), std::string::npos) << fragment << "\n" << main.out;
  }

  struct CommandHelp {
    const char* command;
    const char* usage;
    const char* exitStatus;
  };
  const CommandHelp kCommands[] = {
      {"count", "Usage: qor count [-d SEP]", "Exit status: 0 done, 2 error."},
      {"field", "Usage: qor field -f N [-d SEP]", "Exit status: 0 done, 2 error."},
      {"replace", "Usage: qor replace [OPTION]... OLD NEW [FILE]...",
       "Exit status: 0 something was replaced, 1 nothing was, 2 error."},
      {"replace-first", "Usage: qor replace-first [OPTION]... OLD NEW",
       "Exit status: 0 something was replaced, 1 nothing was, 2 error."},
  };
  for (const CommandHelp& help : kCommands) {
    SCOPED_TRACE(help.command);
    const qortest::ProgramResult result = RunProgram(kQor, {help.command, "--help"}, "");
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out.rfind(help.usage, 0), 0u) << result.out;
    for (const char* fragment : {help.exitStatus, "--exact", "--raw", "--whole", "Example:"}) {
      EXPECT_NE(result.out.find(fragment), std::string::npos) << fragment << "\n" << result.out;
    }
    // The other spellings give the same text; help needs no library.
    EXPECT_EQ(RunProgram(kQor, {"help", help.command}, "").out, result.out);
    EXPECT_EQ(RunProgram(kQor, {"--plugin", "/nonexistent", help.command, "-h"}, "").out,
              result.out);
  }
}

// A temporary directory of the test's own, removed with what it holds.
class QorFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/qor-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    for (const std::string& path : made_) unlink(path.c_str());
    rmdir(dir_.c_str());
  }
  std::string Make(const std::string& name, const std::string& bytes) {
    const std::string path = dir_ + "/" + name;
    FILE* file = std::fopen(path.c_str(), "wb");
    EXPECT_NE(file, nullptr);
    if (file == nullptr) return path;
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
    made_.push_back(path);
    return path;
  }

  std::string dir_;
  std::vector<std::string> made_;
};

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

TEST_F(QorFiles, AnInputTooLongForAHostStringIsRefusedUpFront) {
  // Sparse: 5 GiB long, no disk used, and never read.
  const std::string path = Make("huge.csv", "");
  ASSERT_EQ(truncate(path.c_str(), 5LL << 30), 0);
  const std::string small = Make("small.csv", "a,b\n");
  for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
           {"count", "-w", "-d,", small, path}, {"replace", "--whole", "a", "b", path}}) {
    SCOPED_TRACE(arguments[0]);
    const qortest::ProgramResult result = RunProgram(kQor, arguments, "");
    EXPECT_EQ(result.exitStatus, 2);
    EXPECT_EQ(result.out, "") << "the small input before it is not written either";
    EXPECT_NE(result.err.find(path + ": 5368709120 bytes is more than a host string holds"),
              std::string::npos)
        << result.err;
  }
  // Standard input redirected from the file is sized up front as well.
  const qortest::ProgramResult redirected = RunProgram(kQor, {"count", "-w", "-d,"}, "", path);
  EXPECT_EQ(redirected.exitStatus, 2);
  EXPECT_NE(redirected.err.find("-: 5368709120 bytes is more"), std::string::npos)
      << redirected.err;
}

}  // namespace
