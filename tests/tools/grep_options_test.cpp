// qor grep's options where Shift_JIS decides what grep -F cannot: words and
// lines counted in characters, colour on whole characters, pattern lists,
// context and counts, the refusals of bad values, and which outputs may be
// an input as well. The cases where bytes and characters agree are checked
// beside GNU grep in grep_differential_test.cpp.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/tools/run_program.h"
#include "tests/tools/test_text.h"

namespace {

using qortest::RunProgram;
using qortest::Sjis;

struct Case {
  const char* name;
  std::vector<std::string> arguments;  // after "grep"
  std::string input;                   // standard input
  std::string out;                     // standard output, exactly
  int status;
  std::string errFragment;  // in standard error; "" when it must be empty
};

void Check(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    std::vector<std::string> arguments = {"grep"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const qortest::ProgramResult result = RunProgram(QOR_TOOL_PATH, arguments, c.input);
    EXPECT_EQ(result.out, c.out) << c.name;
    EXPECT_EQ(result.exitStatus, c.status) << c.name << "\nstderr: " << result.err;
    if (c.errFragment.empty()) {
      EXPECT_EQ(result.err, "") << c.name;
    } else {
      EXPECT_NE(result.err.find(c.errFragment), std::string::npos)
          << c.name << "\nstderr: " << result.err;
    }
  }
}

std::string Red(const std::string& text) {
  return "\33[01;31m\33[K" + text + "\33[m\33[K";
}

TEST(GrepOptions, WordsAndLinesInCharacters) {
  Check({
      // A kanji is a word character: 東京 is no word in 東京都.
      {"-w: kanji go on the word",
       {"-w", "東京"},
       Sjis("東京都\n東京 駅\n"),
       Sjis("東京 駅\n"),
       0,
       ""},
      {"-w: the ideographic space and 、 part words",
       {"-w", "東京"},
       Sjis("東京\u3000駅\n東京、大阪\n"),
       Sjis("東京\u3000駅\n東京、大阪\n"),
       0,
       ""},
      {"-w: the long vowel mark belongs to a word", {"-w", "ケ"}, Sjis("ケー\n"), "", 1, ""},
      {"-w: ID beside a kanji is no word",
       {"-w", "ID"},
       Sjis("ID番号\nID 番号\n"),
       Sjis("ID 番号\n"),
       0,
       ""},
      // ― is {81 5C}, a symbol: its second byte is no character of its own,
      // and the backslash after it is a word of its own. After the kanji
      // 構 {8D 5C} it is not.
      {"-w: a second byte is never a character",
       {"-w", "\\"},
       Sjis("―\\\n構\\\n"),
       Sjis("―\\\n"),
       0,
       ""},
      {"-w: a later match may start inside a failed one",
       {"-w", "a a"},
       "ba a a\n",
       "ba a a\n",
       0,
       ""},
      {"-x: the whole line, its CRLF apart",
       {"-x", "ソ"},
       Sjis("ソ\r\nソソ\n"),
       Sjis("ソ\r\n"),
       0,
       ""},
      {"-x: a decoy is no line", {"-x", "\\"}, Sjis("ソ\n"), "", 1, ""},
  });
}

TEST(GrepOptions, PatternListsAndMatchesPrinted) {
  const std::string patterns = qortest::TempPath("grep_options_patterns");
  std::FILE* f = std::fopen(patterns.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  // Shift_JIS bytes, the lines ended by CRLF as a Windows editor writes them.
  const std::string bytes = Sjis("表\r\nポ\r\n");
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  Check({
      {"-f: Shift_JIS lines, CRLF ends",
       {"-f", patterns},
       Sjis("予定表\n木\nポスター\n"),
       Sjis("予定表\nポスター\n"),
       0,
       ""},
      {"-f: an empty file matches nothing", {"-f", "/dev/null"}, "a\n", "", 1, ""},
      {"-f: an empty file with -v matches everything",
       {"-v", "-f", "/dev/null"},
       "a\n",
       "a\n",
       0,
       ""},
      {"-f: a file that cannot be read",
       {"-f", "/nonexistent/p"},
       "a\n",
       "",
       2,
       "/nonexistent/p: No such file or directory"},
      {"-e twice", {"-e", "ソ", "-e", "x"}, Sjis("ソ\nx\ny\n"), Sjis("ソ\nx\n"), 0, ""},
      {"an LF in PATTERN parts two patterns", {"a\nb"}, "a\nb\nc\n", "a\nb\n", 0, ""},
      {"-o: whole characters, decoys left", {"-o", "\\"}, Sjis("表\\a\\\n"), "\\\n\\\n", 0, ""},
      {"-o: the longest at each place",
       {"-o", "-e", "ソ", "-e", "ソフ"},
       Sjis("ソファー\n"),
       Sjis("ソフ\n"),
       0,
       ""},
      {"--color: the match, never half of a character",
       {"--color=always", "ポ"},
       Sjis("スポット\n"),
       Sjis("ス") + Red(Sjis("ポ")) + Sjis("ット\n"),
       0,
       ""},
      // With --raw a pattern may end on a lead byte; the colour takes the
      // whole character it begins.
      {"--color: a match ending on a lead byte takes its character",
       {"--raw", "--color=always", "a\x83"},
       "a\x83\x7C\n",
       Red("a\x83\x7C") + "\n",
       0,
       ""},
      {"--color=never", {"--color=never", "a"}, "a\n", "a\n", 0, ""},
      {"--color: a bad WHEN",
       {"--color=sometimes", "a"},
       "a\n",
       "",
       2,
       "invalid argument 'sometimes' for '--color'"},
  });
  std::remove(patterns.c_str());
}

TEST(GrepOptions, CountsContextAndRefusals) {
  const std::string text = "a1\nb\na2\nc\nd\na3\n";
  Check({
      {"-m stops reading", {"-m", "2", "a"}, text, "a1\na2\n", 0, ""},
      {"-m 0 selects nothing", {"-m", "0", "a"}, text, "", 1, ""},
      {"-m with -A: trailing context even of lines that match",
       {"-m", "1", "-A", "2", "a"},
       text,
       "a1\nb\na2\n",
       0,
       ""},
      {"-C: groups parted by --",
       {"-C", "0", "-n", "a"},
       text,
       "1:a1\n--\n3:a2\n--\n6:a3\n",
       0,
       ""},
      {"-B and -A", {"-B", "1", "-A", "1", "-n", "d"}, text, "4-c\n5:d\n6-a3\n", 0, ""},
      {"-c -v", {"-c", "-v", "a"}, text, "3\n", 0, ""},
      {"-l names once", {"-l", "a"}, text, "(standard input)\n", 0, ""},
      {"-L names an input without a line", {"-L", "z"}, text, "(standard input)\n", 1, ""},
      {"-Z after a name", {"-Z", "-l", "a"}, text, std::string("(standard input)\0", 17), 0, ""},
      {"-s: no message, still status 2", {"-s", "a", "/nonexistent/x"}, "", "", 2, ""},
      {"-m: not a number", {"-m", "x", "a"}, "", "", 2, "invalid max count 'x'"},
      {"-A: negative", {"-A", "-1", "a"}, "", "", 2, "invalid context length '-1'"},
      {"-F and -a change nothing", {"-F", "-a", "a1"}, text, "a1\n", 0, ""},
  });
}

// Output appended to an input is allowed where no line of it is written,
// as grep allows it; where lines are written, the input is refused.
TEST(GrepOptions, AnOutputThatIsAnInputOnlyWhereNoLineIsWritten) {
  const std::string path = qortest::TempPath("grep_options_same");
  for (const char* option : {"-q", "-c", "-l", "-L", "none"}) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("a\n", f);
    std::fclose(f);
    const std::string command = std::string("'") + QOR_TOOL_PATH + "' grep " +
                                (std::string(option) == "none" ? "" : option) + " a '" + path +
                                "' >> '" + path + "'";
    const int status = std::system(command.c_str());
    const bool writesLines = std::string(option) == "none";
    EXPECT_EQ(WEXITSTATUS(status), writesLines ? 2 : 0) << option;
    if (writesLines) {
      EXPECT_EQ(qortest::FileBytes(path), "a\n") << option;
    }
  }
  std::remove(path.c_str());
}

}  // namespace
