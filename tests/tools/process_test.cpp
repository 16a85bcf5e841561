// The process around a command: standard descriptors closed at start, an
// output that is also an input, and the exit statuses, each command's as its
// peer's (cut, awk, grep, sed) gives them on this kind of error.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/tools/scratch_folder.h"
#include "tests/tools/test_text.h"

namespace {

using qortest::FileBytes;
using NameList = std::vector<std::string>;

// In the scripts $Q is the program and $D the scratch folder that Make writes into. Both are
// quoted there, so a path with spaces stays one word.
class ClosedDescriptors : public qortest::ScratchFolder {};

TEST_F(ClosedDescriptors, NeverLetAMessageOrOutputIntoAFile) {
  // Looks like UTF-8, so qor warns: with 1 and 2 closed the warning took
  // descriptor 2, the new file's, and became the file's first line.
  const std::string path = Make("u.txt", "メモ a\n");
  // A newly opened file gets the lowest free descriptor number, so each set of closed ones would
  // put a different file on 2: with only 2 closed it is the first file opened, with all three
  // closed the third.
  for (const char* closing : {"1>&- 2>&-", "<&- >&- 2>&-", "2>&-"}) {
    SCOPED_TRACE(closing);
    // Written afresh in every round: the previous round has already turned a into X, and a run
    // that did nothing would then still pass the check on the bytes.
    Make("u.txt", "メモ a\n");
    const qortest::ProgramResult result =
        Shell(std::string("\"$Q\" replace --in-place a X \"$D/u.txt\" ") + closing);
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(FileBytes(path), "メモ X\n");
    // The edited file must be the only name left in the folder, with no temporary file beside it.
    EXPECT_EQ(Names(), NameList({"u.txt"}));
  }
}

TEST_F(ClosedDescriptors, AClosedOutputOrInputIsAnErrorAsCutGivesIt) {
  Make("f", "a,b\n");
  // A closed descriptor is an error only for a command that needs it: grep -q writes nothing, and
  // count with a named file does not read standard input, so both succeed without a message.
  const struct {
    const char* name;
    const char* script;
    int status;
    const char* err;
  } kCases[] = {
      // With 1 closed, the input took it and was called the output.
      {"output closed", "\"$Q\" field -d, -f1 \"$D/f\" >&-", 1,
       "qor field: write error: Bad file descriptor\n"},
      {"output closed, grep", "\"$Q\" grep a \"$D/f\" >&-", 2,
       "qor grep: write error: Bad file descriptor\n"},
      {"output closed, nothing to write", "\"$Q\" grep -q a \"$D/f\" >&-", 0, ""},
      {"input closed", "\"$Q\" count -d, <&-", 2,
       "qor count: standard input: Bad file descriptor\n"},
      {"input closed, a file named", "\"$Q\" count -d, \"$D/f\" <&-", 0, ""},
  };
  for (const auto& c : kCases) {
    const qortest::ProgramResult result = Shell(c.script);
    EXPECT_EQ(result.exitStatus, c.status) << c.name << "\n" << result.err;
    EXPECT_EQ(result.err, c.err) << c.name;
  }
  // All the cases share one f, so a single check at the end shows whether any output went into it.
  EXPECT_EQ(FileBytes(dir_ + "/f"), "a,b\n");
}

class OutputIsAnInput : public qortest::ScratchFolder {};

TEST_F(OutputIsAnInput, OnlyGrepQuietAndCountMayAppendToTheirInput) {
  const std::string path = Make("f", "a\nb\n");
  // Appending with >> matters: a plain > would make the shell empty f before qor starts. With -q
  // nothing is written, so f keeps its two lines for the next run.
  const qortest::ProgramResult quiet = Shell("\"$Q\" grep -q a \"$D/f\" >> \"$D/f\"");
  EXPECT_EQ(quiet.exitStatus, 0) << quiet.err;
  // The count is known only once the input has been read to its end, so writing it cannot feed the
  // reading. One line holds an a, and f gains the line "1".
  const qortest::ProgramResult count = Shell("\"$Q\" grep -c a \"$D/f\" >> \"$D/f\"");
  EXPECT_EQ(count.exitStatus, 0) << count.err;
  EXPECT_EQ(FileBytes(path), "a\nb\n1\n");
  // A line written to the input would be read again, for ever.
  const qortest::ProgramResult lines = Shell("\"$Q\" grep -v z \"$D/f\" >> \"$D/f\"");
  EXPECT_EQ(lines.exitStatus, 2);
  EXPECT_EQ(lines.err, "qor grep: " + path + ": input file is output file\n");
  // Unchanged from the count's run, so the refusal came before any line was written.
  EXPECT_EQ(FileBytes(path), "a\nb\n1\n");
}

class ExitStatus : public qortest::ScratchFolder {};

TEST_F(ExitStatus, IsThePeersForEachKindOfError) {
  Make("f", "a,b\n");
  // Opening /dev/full succeeds and every write to it fails, so a short output held in a buffer
  // gives an error only if the final flush is checked. Order matters in some scripts: replace
  // names the unreadable file first, and its status 2 must outlast the good file after it. With
  // --plugin before the command, a library that cannot be loaded still gives that command's
  // status, 4 for replace.
  const struct {
    const char* name;
    const char* script;
    int status;
    const char* err;  // the start of standard error
  } kCases[] = {
      // field, as cut: 1 for every error.
      {"field: a usage error", "\"$Q\" field -x", 1, "qor field: unknown option '-x'\n"},
      {"field: an input that cannot be read", "\"$Q\" field -f1 \"$D/none\"", 1, "qor field: "},
      {"field: a write error", "\"$Q\" field -d, -f1 \"$D/f\" >/dev/full", 1,
       "qor field: write error: No space left on device\n"},
      {"field: no library", "\"$Q\" field --plugin=/nonexistent/l.so -f1 \"$D/f\"", 1,
       "qor field: cannot load /nonexistent/l.so"},
      {"field: help into a full disk", "\"$Q\" field --help >/dev/full", 1,
       "qor field: write error: No space left on device\n"},
      // count, as awk: 2.
      {"count: a usage error", "\"$Q\" count -x", 2, "qor count: unknown option '-x'\n"},
      {"count: an input that cannot be read", "\"$Q\" count \"$D/none\"", 2, "qor count: "},
      {"count: a write error", "\"$Q\" count \"$D/f\" >/dev/full", 2, "qor count: write error"},
      {"count: the version into a full disk", "\"$Q\" count --version >/dev/full", 2,
       "qor count: write error: No space left on device\n"},
      // grep: 0 selected, 1 none, 2 an error, 0 for -q once a line is selected.
      {"grep: none selected", "\"$Q\" grep z \"$D/f\"", 1, ""},
      {"grep: a usage error", "\"$Q\" grep", 2, "qor grep: missing PATTERN\n"},
      {"grep: an input that cannot be read", "\"$Q\" grep a \"$D/f\" \"$D/none\"", 2, "qor grep: "},
      {"grep -q: a line selected before the error", "\"$Q\" grep -q a \"$D/f\" \"$D/none\"", 0, ""},
      {"grep: a write error", "\"$Q\" grep a \"$D/f\" >/dev/full", 2, "qor grep: write error"},
      // replace and replace-first, as sed: 1 usage, 2 an input, 4 I/O.
      {"replace: a usage error", "\"$Q\" replace a", 1, "qor replace: missing NEW\n"},
      {"replace: an argument refused", "\"$Q\" replace '' b \"$D/f\"", 1,
       "qor replace: OLD is empty"},
      {"replace: an input that cannot be read", "\"$Q\" replace a b \"$D/none\" \"$D/f\"", 2,
       "qor replace: "},
      {"replace: standard input cannot be edited in place", "\"$Q\" replace --in-place a b -", 2,
       "qor replace: standard input cannot be edited in place\n"},
      {"replace: a write error", "\"$Q\" replace a b \"$D/f\" >/dev/full", 4,
       "qor replace: write error: No space left on device\n"},
      {"replace: no library", "\"$Q\" --plugin=/nonexistent/l.so replace a b \"$D/f\"", 4,
       "qor replace: cannot load /nonexistent/l.so"},
      {"replace-first: help into a full disk", "\"$Q\" replace-first --help >/dev/full", 4,
       "qor replace-first: write error: No space left on device\n"},
      {"replace-first: the version into a full disk", "\"$Q\" replace-first --version >/dev/full",
       4, "qor replace-first: write error"},
      // Before a command: 2.
      {"no command", "\"$Q\"", 2, "qor: missing command\nTry 'qor --help' for more information.\n"},
      {"help into a full disk", "\"$Q\" --help >/dev/full", 2,
       "qor: write error: No space left on device\n"},
  };
  for (const auto& c : kCases) {
    const qortest::ProgramResult result = Shell(c.script);
    EXPECT_EQ(result.exitStatus, c.status) << c.name << "\n" << result.err;
    // Only as many characters as the case gives are compared, which leaves out system texts and
    // paths that vary between machines.
    EXPECT_EQ(result.err.substr(0, std::string(c.err).size()), c.err) << c.name;
    // An empty prefix would match any message, so for these cases standard error itself must be
    // empty.
    if (*c.err == '\0') {
      EXPECT_EQ(result.err, "") << c.name;
    }
  }
}

TEST_F(ExitStatus, AUsageErrorIsOneLineAndWhereToFindHelp) {
  for (const char* command : {"count", "field", "replace", "replace-first", "grep"}) {
    const qortest::ProgramResult result =
        Shell(std::string("\"$Q\" ") + command + " --no-such-option");
    // Compared whole, so nothing may follow the hint, such as the full help text. The statuses for
    // usage errors are checked in the test above.
    EXPECT_EQ(result.err, std::string("qor ") + command +
                              ": unknown option '--no-such-option'\nTry 'qor " + command +
                              " --help' for more information.\n");
    // Standard output stays empty, so a program reading it through a pipe never takes an error
    // text for results.
    EXPECT_EQ(result.out, "");
  }
}

}  // namespace
