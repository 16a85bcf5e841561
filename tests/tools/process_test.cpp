// The process around a command: standard descriptors closed at start, an
// output that is also an input.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/tools/scratch_folder.h"
#include "tests/tools/test_text.h"

namespace {

using qortest::FileBytes;
using NameList = std::vector<std::string>;

class ClosedDescriptors : public qortest::ScratchFolder {};

TEST_F(ClosedDescriptors, NeverLetAMessageOrOutputIntoAFile) {
  // Looks like UTF-8, so qor warns: with 1 and 2 closed the warning took
  // descriptor 2, the new file's, and became the file's first line.
  const std::string path = Make("u.txt", "メモ a\n");
  for (const char* closing : {"1>&- 2>&-", "<&- >&- 2>&-", "2>&-"}) {
    SCOPED_TRACE(closing);
    Make("u.txt", "メモ a\n");
    const qortest::ProgramResult result =
        Shell(std::string("\"$Q\" replace --in-place a X \"$D/u.txt\" ") + closing);
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(FileBytes(path), "メモ X\n");
    EXPECT_EQ(Names(), NameList({"u.txt"}));
  }
}

TEST_F(ClosedDescriptors, AClosedOutputOrInputIsAnErrorAsCutGivesIt) {
  Make("f", "a,b\n");
  const struct {
    const char* name;
    const char* script;
    int status;
    const char* err;
  } kCases[] = {
      // With 1 closed, the input took it and was called the output.
      {"output closed", "\"$Q\" field -d, -f1 \"$D/f\" >&-", 2,
       "qor field: write error: Bad file descriptor\n"},
      {"output closed, grep", "\"$Q\" grep a \"$D/f\" >&-", 2,
       "qor grep: write error: Bad file descriptor\n"},
      {"output closed, nothing to write", "\"$Q\" grep -q a \"$D/f\" >&-", 0, ""},
      {"input closed", "\"$Q\" count -d, <&-", 2, "qor count: -: Bad file descriptor\n"},
      {"input closed, a file named", "\"$Q\" count -d, \"$D/f\" <&-", 0, ""},
  };
  for (const auto& c : kCases) {
    const qortest::ProgramResult result = Shell(c.script);
    EXPECT_EQ(result.exitStatus, c.status) << c.name << "\n" << result.err;
    EXPECT_EQ(result.err, c.err) << c.name;
  }
  EXPECT_EQ(FileBytes(dir_ + "/f"), "a,b\n");
}

class OutputIsAnInput : public qortest::ScratchFolder {};

TEST_F(OutputIsAnInput, OnlyGrepQuietAndCountMayAppendToTheirInput) {
  const std::string path = Make("f", "a\nb\n");
  const qortest::ProgramResult quiet = Shell("\"$Q\" grep -q a \"$D/f\" >> \"$D/f\"");
  EXPECT_EQ(quiet.exitStatus, 0) << quiet.err;
  const qortest::ProgramResult count = Shell("\"$Q\" grep -c a \"$D/f\" >> \"$D/f\"");
  EXPECT_EQ(count.exitStatus, 0) << count.err;
  EXPECT_EQ(FileBytes(path), "a\nb\n1\n");
  // A line written to the input would be read again, for ever.
  const qortest::ProgramResult lines = Shell("\"$Q\" grep -v z \"$D/f\" >> \"$D/f\"");
  EXPECT_EQ(lines.exitStatus, 2);
  EXPECT_EQ(lines.err, "qor grep: " + path + ": input file is output file\n");
  EXPECT_EQ(FileBytes(path), "a\nb\n1\n");
}

}  // namespace
