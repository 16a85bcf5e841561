// qor -j: the output, the messages and the exit status of -j 3 and -j 0
// are those of -j 1, on generated inputs cut into small chunks (the chunk
// size is set for the test), for every command and its options; and GNU
// parallel's recipe gives what qor alone gives.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "host/address_sanitizer.h"
#include "tests/tools/run_program.h"
#include "tests/tools/scratch_folder.h"
#include "tests/tools/test_text.h"

namespace qortest {
namespace {

// Lines of fields with CRLF and LF ends, double-byte characters whose
// second bytes are 5C (表) and 7C (ポ), empty lines, lines longer than a
// chunk, and a last line without an end.
std::string GeneratedText(unsigned seed, char lineEnd = '\n') {
  std::mt19937 random(seed);
  const std::vector<std::string> pieces = {
      "a", "b", "x", ",", ",", "|", "\\", Sjis("表"), Sjis("ポ"), Sjis("ソ"), "Sz", "\t", "ab",
  };
  std::string text;
  for (int line = 0; line < 400; ++line) {
    const auto kind = random() % 20;
    const std::size_t length = kind == 0 ? 300 + random() % 300 : random() % 12;
    for (std::size_t i = 0; i < length; ++i) text += pieces[random() % pieces.size()];
    if (lineEnd == '\n' && random() % 3 == 0) text += '\r';
    text += lineEnd;
  }
  text += "last" + Sjis("表") + ",line";
  return text;
}

// Where two outputs part, for a failure's message: outputs of megabytes
// are not shown whole.
std::string WhereTheyDiffer(const std::string& got, const std::string& want) {
  std::size_t at = 0;
  while (at < got.size() && at < want.size() && got[at] == want[at]) ++at;
  return "they differ from byte " + std::to_string(at) + " (" + std::to_string(got.size()) +
         " bytes, expected " + std::to_string(want.size()) + "): " + got.substr(at, 40) +
         " | expected " + want.substr(at, 40);
}

class JobsTest : public ScratchFolder {
 protected:
  void SetUp() override {
    ScratchFolder::SetUp();
    // Chunks of a few lines each, so that every input has many.
    setenv("QOR_CHUNK_BYTES", "97", 1);
  }
  void TearDown() override {
    unsetenv("QOR_CHUNK_BYTES");
    unsetenv("QOR_HELD_BYTES");
    ScratchFolder::TearDown();
  }

  // Runs the arguments with -j 1, -j 3 and -j 0 and expects one result.
  void ExpectSameAtEveryJobCount(std::vector<std::string> arguments, const std::string& input = "",
                                 const std::string& inputFile = "") {
    std::vector<ProgramResult> results;
    for (const char* jobs : {"1", "3", "0"}) {
      std::vector<std::string> withJobs = arguments;
      withJobs.insert(withJobs.begin() + 1, {"-j", jobs});
      results.push_back(RunProgram(QOR_TOOL_PATH, withJobs, input, inputFile));
    }
    std::string shown;
    for (const std::string& a : arguments) shown += " " + a;
    for (std::size_t k = 1; k < results.size(); ++k) {
      EXPECT_TRUE(results[k].out == results[0].out)
          << "qor" << shown << ": " << WhereTheyDiffer(results[k].out, results[0].out);
      EXPECT_EQ(results[k].err, results[0].err) << "qor" << shown;
      EXPECT_EQ(results[k].exitStatus, results[0].exitStatus) << "qor" << shown;
    }
  }
};

TEST_F(JobsTest, EveryCommandAndOptionAgreesWithOneJob) {
  const unsigned seed = std::random_device()();
  std::printf("seed %u\n", seed);
  const std::string one = Make("one.txt", GeneratedText(seed));
  const std::string two = Make("two.txt", GeneratedText(seed + 1));
  const std::string empty = Make("empty.txt", "");
  const std::string sep = Sjis("表");
  const std::vector<std::vector<std::string>> cases = {
      {"count", "-d,"},
      {"count", "--raw", "-d", sep},
      {"count", "-d|", "--whole"},
      {"field", "-d,", "-f2"},
      {"field", "-d,", "-f1,3-", "-s"},
      {"field", "-d,", "-f2", "--complement", "--output-delimiter=::"},
      {"field", "--raw", "-d", sep, "-f2-"},
      {"field", "-d,", "-f1", "--whole"},
      {"replace", ",", ";;"},
      {"replace", "-i", "A", "XYZ"},
      {"replace", "--raw", sep, "\\"},
      {"replace", "a", "", "--whole"},
      {"replace-first", ",", " | "},
      {"replace-first", "--raw", "\\", sep},
      {"grep", "a"},
      {"grep", "-n", ","},
      {"grep", "-c", "x"},
      {"grep", "-v", "-n", "b"},
      {"grep", "-o", "-n", "ab"},
      {"grep", "-w", "-n", "x"},
      {"grep", "-x", "-n", "a"},
      {"grep", "-i", "-n", "-e", "SZ", "-e", "|"},
      {"grep", "--raw", "-n", "\\"},
      {"grep", "--color=always", "-n", "b"},
      {"grep", "-l", "Sz"},
      {"grep", "-L", "nothing like it"},
      {"grep", "-l", "nothing like it"},
      {"grep", "-q", "x"},
      {"grep", "-q", "nothing like it"},
      {"grep", "-H", "-c", "-Z", ""},
      {"grep", "-n", "-m", "5", "a"},
      {"grep", "-c", "-m", "40", "x"},
      {"grep", "-o", "-n", "-m", "30", "ab"},
      {"grep", "-v", "-H", "-m", "50", "a"},
      {"grep", "-n", "-C", "1", "ab"},
      {"grep", "-c", "-A", "2", "a"},
  };
  for (const std::vector<std::string>& arguments : cases) {
    std::vector<std::string> withFiles = arguments;
    withFiles.insert(withFiles.end(), {one, two, empty});
    ExpectSameAtEveryJobCount(withFiles);
    // Standard input as a pipe, and as a file.
    ExpectSameAtEveryJobCount(arguments, GeneratedText(seed + 2));
    ExpectSameAtEveryJobCount(arguments, "", one);
  }
}

// Bytes from a pipe are read into memory the workers share, a chunk's room
// twice its size: a line longer than that goes on in memory of its own,
// whether it is the chunk's first or comes after other lines.
TEST_F(JobsTest, PipedLinesLongerThanAChunksRoomAgree) {
  std::string text = GeneratedText(12);
  const std::string longLine = std::string(9000, 'a') + "," + Sjis("表") + std::string(9000, 'b');
  text.insert(text.find('\n', 500) + 1, longLine + "\n");
  text += "\n" + longLine + "\n" + GeneratedText(13);
  for (const std::vector<std::string>& arguments :
       std::vector<std::vector<std::string>>{{"count", "-d,"},
                                             {"field", "-d,", "-f2"},
                                             {"replace", ",", ";;"},
                                             {"grep", "-n", "b"}}) {
    ExpectSameAtEveryJobCount(arguments, text);
  }
}

TEST_F(JobsTest, FieldWithNulEndsCutsAtNul) {
  const std::string text = GeneratedText(7, '\0');
  ExpectSameAtEveryJobCount({"field", "-z", "-d,", "-f2"}, text);
  ExpectSameAtEveryJobCount({"field", "-z", "-d,", "-f1,3", "-s"}, "", Make("nul.txt", text));
}

TEST_F(JobsTest, MessagesAndStatusesAgree) {
  const std::string one = Make("one.txt", GeneratedText(3));
  // A warning on UTF-8 comes once, for the input's start; an input that
  // cannot be read is reported in its turn.
  const std::string utf8 = Make("utf8.txt", "ポイント,表\n" + GeneratedText(4));
  for (const char* command : {"count", "grep"}) {
    const std::string pattern = std::string(command) == "grep" ? "a" : "-d,";
    ExpectSameAtEveryJobCount({command, pattern, utf8, one + ".missing", one});
  }
  // A failed write stops the run with the same message and status.
  for (const char* jobs : {"1", "3"}) {
    const ProgramResult full =
        Shell(std::string("$Q replace -j ") + jobs + " , ';' \"$D/one.txt\" >/dev/full");
    EXPECT_EQ(full.err, "qor replace: write error: No space left on device\n") << jobs;
    EXPECT_EQ(full.exitStatus, 4) << jobs;
  }
}

// Workers write the output themselves: a reader that goes away still ends
// the run as it ends one core, by SIGPIPE with no message, or with the
// write error where the signal is ignored.
TEST_F(JobsTest, ReaderGoneEndsTheRunAsOneJobDoes) {
  std::string text;
  for (int copy = 0; copy < 60; ++copy) text += GeneratedText(9) + "\n";
  Make("big.txt", text);
  setenv("QOR_CHUNK_BYTES", "16384", 1);
  for (const char* signal : {"--default-signal=PIPE", "--ignore-signal=PIPE"}) {
    std::vector<ProgramResult> results;
    for (const char* jobs : {"1", "3"}) {
      results.push_back(Shell(std::string("{ env ") + signal + " $Q replace -j " + jobs +
                              " , ';;' \"$D/big.txt\"; echo \"status $?\" >&2; } | head -c 1"));
    }
    EXPECT_EQ(results[0].out.size(), 1u) << signal;
    EXPECT_EQ(results[1].out, results[0].out) << signal;
    EXPECT_EQ(results[1].err, results[0].err) << signal;
    EXPECT_NE(results[0].err.find("status "), std::string::npos) << signal;
  }
}

// A worker that would hold more output than it may waits for its turn and
// then writes straight out: at the end of a small chunk, and in the middle
// of one whose output passes the write buffer, line numbers included.
TEST_F(JobsTest, WorkersPastTheMostHeldWaitForTheirTurn) {
  setenv("QOR_HELD_BYTES", "1000", 1);
  const std::string one = Make("one.txt", GeneratedText(10));
  std::string text;
  for (unsigned copy = 0; copy < 40; ++copy) text += GeneratedText(11 + copy) + "\n";
  const std::string big = Make("big.txt", text);
  const std::string longer(200, 'r');
  const std::vector<std::vector<std::string>> cases = {
      {"replace", ",", longer},  {"replace-first", ",", longer},
      {"field", "-d,", "-f1,3"}, {"count", "-d,"},
      {"grep", "-n", ""},        {"grep", "-n", "-C", "1", "ab"},
  };
  for (const std::vector<std::string>& arguments : cases) {
    std::vector<std::string> withFile = arguments;
    withFile.push_back(one);
    ExpectSameAtEveryJobCount(withFile);
    ExpectSameAtEveryJobCount(arguments, GeneratedText(11));
  }
  setenv("QOR_CHUNK_BYTES", "300000", 1);
  for (const std::vector<std::string>& arguments : cases) {
    std::vector<std::string> withFile = arguments;
    withFile.push_back(big);
    ExpectSameAtEveryJobCount(withFile);
    ExpectSameAtEveryJobCount(arguments, text);
  }
}

// Short of memory (the address space limited, lower step by step), a run
// gives the whole output that it gives with memory enough, or says why it
// stopped and fails: never part of the output with success, never a crash
// (but the substitute host's own end when it cannot make a string). On the
// way down, a worker's held output that memory cannot hold goes to its
// file in memory.
TEST_F(JobsTest, ShortOfMemoryARunGivesItsWholeOutputOrSaysWhy) {
#if defined(QOR_HOST_UNDER_ASAN)
  GTEST_SKIP() << "AddressSanitizer reserves more address space than the limits let through";
#endif
  std::mt19937 random(14);
  std::string text;
  for (int line = 0; line < 200000; ++line) {
    for (int field = 0; field < 5; ++field) {
      if (field > 0) text += ',';
      text += std::to_string(random() % 1000000);
    }
    text += '\n';
  }
  Make("numbers.txt", text);
  setenv("QOR_CHUNK_BYTES", "2000000", 1);
  setenv("QOR_HELD_BYTES", "100000000", 1);
  const std::vector<std::vector<std::string>> cases = {
      {"3", "replace", ",", "0123456789"},
      {"3", "grep", "-n", "1"},
      {"3", "count", "-d,"},
      {"1", "count", "-d,"},
  };
  for (const std::vector<std::string>& c : cases) {
    std::string command;
    for (std::size_t k = 1; k < c.size(); ++k) command += " '" + c[k] + "'";
    const ProgramResult whole = Shell("$Q" + command + " \"$D/numbers.txt\"");
    ASSERT_EQ(whole.exitStatus, 0) << command;
    int failed = 0;
    int passed = 0;
    for (long kib = 16384; kib > 1024 && failed < 3; kib = kib * 9 / 10) {
      const ProgramResult r =
          Shell("{ ulimit -v " + std::to_string(kib) + "; $Q" + command + " -j " + c[0] +
                " \"$D/numbers.txt\"; echo \"status $?\" >&2; } | cat");
      const std::size_t at = r.err.rfind("status ");
      ASSERT_NE(at, std::string::npos) << r.err;
      const int status = std::stoi(r.err.substr(at + 7));
      const std::string shown = command + " -j " + c[0] + " at " + std::to_string(kib) + " KiB";
      if (status == 0) {
        EXPECT_TRUE(r.out == whole.out) << shown << ": " << WhereTheyDiffer(r.out, whole.out);
        ++passed;
        continue;
      }
      ++failed;
      EXPECT_GT(at, 0u) << "no message: " << shown;
      if (r.err.find("host: no memory for a string buffer") == std::string::npos) {
        EXPECT_LT(status, 128) << shown << ": " << r.err;
      }
    }
    // The limits went from where the run has all it needs to where it fails.
    EXPECT_GT(passed, 0) << command;
    EXPECT_EQ(failed, 3) << command;
  }
}

TEST_F(JobsTest, InPlaceWritesTheSameFile) {
  const std::string text = GeneratedText(5);
  const std::string a = Make("a.txt", text);
  const std::string b = Make("b.txt", text);
  ASSERT_EQ(RunProgram(QOR_TOOL_PATH, {"replace", "--in-place", ",", ";;", a}, "").exitStatus, 0);
  const ProgramResult jobs = RunProgram(
      QOR_TOOL_PATH, {"replace", "-j", "3", "--progress", "--in-place", ",", ";;", b}, "");
  EXPECT_EQ(jobs.exitStatus, 0);
  EXPECT_EQ(FileBytes(b), FileBytes(a));
  EXPECT_NE(FileBytes(b), text);
  EXPECT_EQ(jobs.out, "");
}

TEST_F(JobsTest, ProgressGoesToStandardErrorOnly) {
  const std::string one = Make("one.txt", GeneratedText(6));
  const ProgramResult plain = RunProgram(QOR_TOOL_PATH, {"field", "-d,", "-f2", one}, "");
  for (const char* jobs : {"1", "3"}) {
    const ProgramResult shown =
        RunProgram(QOR_TOOL_PATH, {"field", "-j", jobs, "--progress", "-d,", "-f2", one}, "");
    EXPECT_EQ(shown.out, plain.out) << jobs;
    EXPECT_EQ(shown.exitStatus, 0);
    // Not a terminal: only the last line, with the bytes done, the time
    // and the rate.
    EXPECT_EQ(shown.err.rfind("qor: ", 0), 0u) << shown.err;
    EXPECT_NE(shown.err.find(" KiB in "), std::string::npos) << shown.err;
    EXPECT_EQ(shown.err.substr(shown.err.size() - 3), "/s\n") << shown.err;
  }
}

TEST_F(JobsTest, JobsMustBeANumber) {
  const ProgramResult bad = RunProgram(QOR_TOOL_PATH, {"count", "-j", "many"}, "");
  EXPECT_EQ(bad.exitStatus, 2);
  EXPECT_EQ(bad.err.substr(0, bad.err.find('\n')), "qor count: invalid number of jobs 'many'");
}

// GNU parallel spreads qor over cores, or machines with --sshlogin, as a
// filter: with -k its output is qor's own on the whole file. ":" is this
// machine, reached as a remote one would be.
TEST_F(JobsTest, GnuParallelRecipeGivesQorsOutput) {
  if (Shell("parallel --version 2>/dev/null | grep -q 'GNU parallel'").exitStatus != 0) {
    GTEST_SKIP() << "GNU parallel is not installed (scripts/install-deps installs it)";
  }
  Make("data.csv", GeneratedText(8) + "\n");
  const ProgramResult alone = Shell("$Q field -d, -f2 \"$D/data.csv\"");
  ASSERT_EQ(alone.exitStatus, 0);
  for (const char* where : {"", "--sshlogin : "}) {
    const ProgramResult spread =
        Shell(std::string("parallel --will-cite ") + where +
              "--pipe --block 1k -k \"$Q\" field -d, -f2 < \"$D/data.csv\"");
    EXPECT_EQ(spread.exitStatus, 0) << spread.err;
    EXPECT_EQ(spread.out, alone.out) << where;
  }
}

}  // namespace
}  // namespace qortest
