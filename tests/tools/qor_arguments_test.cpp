// qor's typed arguments and its output for a terminal, run as a user runs
// them: patterns taken literally unless --escapes is given, a lone lead byte
// refused, arguments under the C locale, the locale's quotes in messages,
// and the output converted for display on a terminal only.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/tools/run_program.h"
#include "tests/tools/test_text.h"

namespace {

using qortest::FileBytes;
using qortest::RunProgram;
using qortest::Sjis;

// Runs the built tool through env so that every table row can choose its own locale, and checks
// its output, exit status and messages. Tables go through Check, which calls RunIn once per row.
// The display tests need a real terminal, so OnTerminal forks the tool on a pseudo-terminal and
// its text is compared with what RunIn gets for the same file. Their fixture writes one line of
// Shift_JIS to a file of its own, and two constants, the bytes and the text shown for them, must
// stay in step.
const std::string kQor = QOR_TOOL_PATH;
const std::string kRecords = std::string(QOR_EXAMPLES_DIR) + "/records.txt";
const char kUtf8[] = "LC_ALL=C.UTF-8";
const char kC[] = "LC_ALL=C";

// Rows are filled by position, so a new member belongs at the end or it shifts the values of the
// rows below.
struct Case {
  const char* name;
  const char* locale;  // "LC_ALL=..."
  std::vector<std::string> arguments;
  std::string input;        // standard input
  std::string out;          // standard output, exactly
  int status;               // exit status
  std::string errFragment;  // in standard error; "" when it must be empty
};

// Builds the command line "env LC_ALL=... qor arguments": env sets the variable and then becomes
// qor, so the exit status is qor's own. The vector is taken by value, so inserting the two words
// in front leaves the row's arguments as they were.
qortest::ProgramResult RunIn(const char* locale, std::vector<std::string> arguments,
                             const std::string& input) {
  arguments.insert(arguments.begin(), {locale, kQor});
  return RunProgram("/usr/bin/env", arguments, input);
}

// Uses EXPECT throughout, so a row that fails does not hide the rows after it.
void Check(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const qortest::ProgramResult result = RunIn(c.locale, c.arguments, c.input);
    EXPECT_EQ(result.out, c.out) << c.name;
    EXPECT_EQ(result.exitStatus, c.status) << c.name << "\nstderr: " << result.err;
    // An empty fragment needs its own branch: find("") succeeds at position 0 of any text, so a
    // stray message would go unnoticed.
    if (c.errFragment.empty()) {
      EXPECT_EQ(result.err, "") << c.name;
    } else {
      EXPECT_NE(result.err.find(c.errFragment), std::string::npos)
          << c.name << "\nstderr: " << result.err << "\nexpected to contain: " << c.errFragment;
    }
  }
}

TEST(QorArguments, BackslashesAreLiteralUnlessEscapesAreAskedFor) {
  // Both lines begin with C:\Users, but only the first holds the rsmith path: grep -c must give 1,
  // and replace must leave the second line alone.
  const std::string paths = "C:\\Users\\rsmith\\temp\\a.txt\nC:\\Users\\tanaka\n";
  Check({
      {"grep finds a Windows path as grep -F does",
       kUtf8,
       {"grep", "-c", "C:\\Users\\rsmith\\temp"},
       paths,
       "1\n",
       0,
       ""},
      {"replace changes a Windows path",
       kUtf8,
       {"replace", "C:\\Users\\rsmith", "D:\\Users\\tanaka"},
       paths,
       "D:\\Users\\tanaka\\temp\\a.txt\nC:\\Users\\tanaka\n",
       0,
       ""},
      {"a path with kanji, whose 5C bytes are no backslash",
       kUtf8,
       {"field", "-d", "\\", "-f2"},
       Sjis("C:\\資料\\表紙\n"),
       Sjis("資料\n"),
       0,
       ""},
      {"\\t is two characters", kUtf8, {"count", "-d", "\\t"}, "a\\tb\tc\n", "2\n", 0, ""},
      {"--escapes: \\t is a TAB",
       kUtf8,
       {"count", "--escapes", "-d", "\\t"},
       "a\\tb\tc\n",
       "2\n",
       0,
       ""},
      {"--escapes for grep", kUtf8, {"grep", "--escapes", "-c", "a\\x7Cb"}, "a|b\n", "1\n", 0, ""},
      {"--escapes in NEW", kUtf8, {"replace", "--escapes", ",", "\\t"}, "a,b\n", "a\tb\n", 0, ""},
      {"NEW is literal too", kUtf8, {"replace", ",", "\\t"}, "a,b\n", "a\\tb\n", 0, ""},
  });
}

// The statuses follow the command: 1 for replace, 2 for count and grep. A typed escape is shown
// with its backslash doubled, while the real byte 83 is shown as \x83. With --raw, deleting 83
// from "1|", 83 7C leaves "1|" and the bare 7C, so "1||" is expected.
TEST(QorArguments, ALoneLeadByteAtTheEndIsRefusedUnlessRaw) {
  Check({
      {"OLD {83} would split ポ {83 7C}",
       kUtf8,
       {"replace", "--escapes", "\\x83", ""},
       "1|\x83\x7C\n",
       "",
       1,
       "OLD ‘\\\\x83’ ends in 0x83, a lead byte without its second byte: it would match the "
       "first byte of a double-byte character and split it"},
      {"a separator {83} in the sample",
       kUtf8,
       {"count", "--escapes", "-d", "\\x83", kRecords},
       "",
       "",
       2,
       "the separator ‘\\\\x83’ ends in 0x83"},
      {"PATTERN typed as a byte under the C locale",
       kC,
       {"grep", "\x83"},
       "\x83\x7C\n",
       "",
       2,
       "PATTERN '\\x83' ends in 0x83"},
      {"--raw takes the byte: the user's own choice",
       kUtf8,
       {"replace", "--escapes", "--raw", "\\x83", ""},
       "1|\x83\x7C\n",
       "1||\n",
       0,
       ""},
      {"the whole character is found",
       kUtf8,
       {"replace", "ポ", "X"},
       "1|\x83\x7C\n",
       "1|X\n",
       0,
       ""},
  });
}

// AD is a complete single-byte character in Shift_JIS, so unlike 83 it may end an argument. Bytes
// 95 5C are not valid UTF-8 and pass as typed, which makes them equal to the converted 表 in the
// row before. The literal "a\xAD" "b\n" is in two parts because b is a hex digit and would be read
// into the escape.
TEST(QorArguments, UnderTheCLocaleBytesThatAreNotUtf8AreTakenAsTyped) {
  Check({
      {"-d $'\\xad' as cut takes it",
       kC,
       {"field", "-d", "\xAD", "-f2"},
       "a\xAD"
       "b\n",
       "b\n",
       0,
       ""},
      {"UTF-8 is still converted",
       kC,
       {"replace", "表", "X"},
       Sjis("表示\n"),
       Sjis("X示\n"),
       0,
       ""},
      {"Shift_JIS bytes typed as they are",
       kC,
       {"replace", "\x95\x5C", "X"},
       Sjis("表示\n"),
       Sjis("X示\n"),
       0,
       ""},
      {"under a UTF-8 locale they are refused",
       kUtf8,
       {"field", "-d", "\xAD", "-f2"},
       "",
       "",
       1,
       "the separator ‘\\xAD’ is not UTF-8 text"},
  });
}

// The warning does not stop the run: the output is written and the status stays 0. Without a
// possible match "a" counts as one field, while with -w the text "a\nb" really is divided and
// gives 2.
TEST(QorArguments, ANewlineInLineModeIsWarnedOf) {
  Check({
      {"a separator",
       kUtf8,
       {"count", "--escapes", "-d", "\\n"},
       "a\n",
       "1\n",
       0,
       "qor count: warning: the separator ‘\\\\n’ holds a newline, which never occurs inside a "
       "line, so it cannot match; use -w (--whole) to take each input as one text\n"},
      {"OLD typed with the shell's $'\\n'",
       kUtf8,
       {"replace", "a\nb", "x"},
       "a\n",
       "a\n",
       0,
       "qor replace: warning: OLD ‘a\\nb’ holds a newline"},
      {"not with --whole", kUtf8, {"count", "-w", "--escapes", "-d", "\\n"}, "a\nb", "2\n", 0, ""},
  });
  // grep has no such warning: a newline parts PATTERN into two patterns,
  // as grep -F takes it.
  const qortest::ProgramResult grep = RunIn(kUtf8, {"grep", "-c", "a\nb"}, "a\nb\nc\n");
  // Lines a and b each match one of the two patterns, and c matches neither.
  EXPECT_EQ(grep.out, "2\n");
  EXPECT_EQ(grep.err, "");
}

// The emoji has no Shift_JIS form, which forces the message. The first two rows pass the same
// arguments, so just the locale can account for the different quotes. Control characters in the
// quoted argument appear as escapes, TAB as \t and ESC as \x1B.
TEST(QorArguments, MessagesQuoteAsTheLocaleDoes) {
  Check({
      {"C: '...'",
       kC,
       {"replace", "a\t😀", "x"},
       "",
       "",
       1,
       "OLD 'a\\t😀' cannot be converted to Shift_JIS: '😀' (U+1F600)"},
      {"UTF-8: curly quotes",
       kUtf8,
       {"replace", "a\t😀", "x"},
       "",
       "",
       1,
       "OLD ‘a\\t😀’ cannot be converted to Shift_JIS: ‘😀’ (U+1F600)"},
      {"an escape sequence never reaches the terminal",
       kUtf8,
       {"replace", "\x1B[2J😀", "x"},
       "",
       "",
       1,
       "OLD ‘\\x1B[2J😀’"},
      {"--convert's value",
       kUtf8,
       {"count", "--convert=sometimes"},
       "",
       "",
       2,
       "invalid argument ‘sometimes’ for ‘--convert’; valid arguments are ‘auto’, ‘never’ and "
       "‘always’"},
  });
}

// The second row's 1 comes from reading UTF-8 in double-byte pairs: テスト| is E3 83, 86 E3, 82 B9,
// E3 83, 88 7C, so the separator disappears as a second byte.
TEST(QorInputHint, ShortShiftJisThatIsAlsoUtf8GetsNoWarning) {
  // ﾃｽ|1 in Shift_JIS is C3 BD 7C 31: also ý|1 in UTF-8.
  Check({
      {"half-width katakana", kUtf8, {"count", "-d|"}, "\xC3\xBD|1\n", "2\n", 0, ""},
      {"UTF-8 text still gets it (and the wrong count it warns of)",
       kUtf8,
       {"count", "-d|"},
       "テスト|1\n",
       "1\n",
       0,
       "warning: standard input looks like UTF-8"},
  });
}

// Runs qor with standard output on a pseudo-terminal and collects all it
// writes there until it exits.
std::string OnTerminal(const std::vector<std::string>& arguments, int* status) {
  int master = -1;
  int slave = -1;
  if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return "openpty failed";
  termios mode;
  tcgetattr(slave, &mode);
  cfmakeraw(&mode);  // no LF to CRLF on the way
  // Set before the fork, so the child cannot write a byte while the terminal still changes line
  // ends.
  tcsetattr(slave, TCSANOW, &mode);
  std::vector<std::string> all = {"/usr/bin/env", kUtf8, kQor};
  all.insert(all.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  // argv points into the strings of all, so all must not grow or change from here until execv.
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    // Only standard output goes to the terminal; standard input and standard error stay the test's
    // own.
    dup2(slave, 1);
    close(master);
    close(slave);
    execv(argv[0], argv.data());
    // Reached only if execv fails. _exit leaves the copied test process without running its exit
    // handlers or flushing its buffers a second time.
    _exit(127);
  }
  // The child must hold the last open slave: with this copy open, read would not fail at the
  // child's exit and the loop would wait out the timeout.
  close(slave);
  std::string got;
  for (;;) {
    pollfd p{master, POLLIN, 0};
    // Five seconds of silence, not of total running time, end the collection.
    if (poll(&p, 1, 5000) <= 0) break;
    char chunk[4096];
    const ssize_t n = read(master, chunk, sizeof chunk);
    if (n <= 0) break;  // EIO once the terminal's last writer is gone
    got.append(chunk, static_cast<std::size_t>(n));
  }
  // Closed before the wait, so a child still blocked writing to the terminal gets an error instead
  // of holding up waitpid.
  close(master);
  waitpid(pid, status, 0);
  return got;
}

class QorDisplay : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id and test name together keep tests that run at the same time out of each other's
    // folder.
    folder_ = std::filesystem::temp_directory_path() /
              ("qor-display-" + std::to_string(getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(folder_);
    path_ = (folder_ / "s.txt").string();
    std::FILE* f = std::fopen(path_.c_str(), "wb");
    // fputs stops at a NUL, so kText must not hold one.
    std::fputs(kText, f);
    std::fclose(f);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  // 表|ポ, a byte that is no character, and a NEC extension.
  static constexpr const char* kText = "\x95\x5C|\x83\x7C|\x80|\x87\x40\n";
  // What kText becomes on display: 95 5C, 83 7C and 87 40 turn into characters, and 80 into the
  // four characters \x80.
  static constexpr const char* kShown = "表|ポ|\\x80|①\n";
  std::filesystem::path folder_;
  std::string path_;
};

// Each command here passes the line through whole: x does not occur, grep matches the line, and
// -f1- takes all fields. Any difference from kText is therefore the conversion, or the name that
// -H adds.
TEST_F(QorDisplay, ATerminalGetsTheLocalesCodesetAPipeTheBytes) {
  int status = -1;
  EXPECT_EQ(OnTerminal({"replace", "x", "y", path_}, &status), kShown);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(OnTerminal({"grep", "--convert=never", "|", path_}, &status), kText)
      << "--convert=never on a terminal";
  EXPECT_EQ(OnTerminal({"grep", "-H", "|", path_}, &status), path_ + ":" + kShown)
      << "the name stays as typed";

  EXPECT_EQ(RunIn(kUtf8, {"replace", "x", "y", path_}, "").out, kText) << "a pipe: the bytes";
  EXPECT_EQ(RunIn(kUtf8, {"replace", "--convert=always", "x", "y", path_}, "").out, kShown);
  EXPECT_EQ(RunIn(kUtf8, {"field", "--convert=never", "-d|", "-f1-", path_}, "").out, kText);
}

TEST_F(QorDisplay, AFileEditedInPlaceKeepsItsBytes) {
  const qortest::ProgramResult result =
      RunIn(kUtf8, {"replace", "--in-place", "--convert=always", "|", ",", path_}, "");
  EXPECT_EQ(result.exitStatus, 0) << result.err;
  // The three separators become commas while the 7C inside 83 7C stays, and --convert=always has
  // not turned the file into UTF-8.
  EXPECT_EQ(FileBytes(path_), "\x95\x5C,\x83\x7C,\x80,\x87\x40\n");
}

}  // namespace
