// The number lines of the output writer: the digits against std::to_string
// at the edges of every length, and a line that no longer fits in the room
// left in the buffer, written whole after what was buffered.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "tools/qor/output_writer.h"

namespace {

// What an output writer wrote into a file, once flushed.
class WrittenFile {
 public:
  WrittenFile() : file_(std::tmpfile()) { out.fd = fileno(file_); }
  ~WrittenFile() { std::fclose(file_); }
  WrittenFile(const WrittenFile&) = delete;
  WrittenFile& operator=(const WrittenFile&) = delete;

  std::string Bytes() {
    EXPECT_TRUE(qor::Flush(&out));
    std::string bytes;
    char piece[65536];
    off_t at = 0;
    for (ssize_t got; (got = pread(out.fd, piece, sizeof piece, at)) > 0; at += got) {
      bytes.append(piece, static_cast<std::size_t>(got));
    }
    return bytes;
  }

  qor::OutputWriter out;

 private:
  std::FILE* file_;
};

TEST(OutputWriter, NumberLinesAreDecimalWithoutLeadingZeros) {
  WrittenFile file;
  std::string expected;
  const std::uint32_t kValues[] = {
      0,         1,          9,          10,          11,          99,         100,
      101,       999,        1000,       9999,        10000,       65535,      99999,
      100000,    999999,     1000000,    9999999,     10000000,    99999999,   100000000,
      999999999, 1000000000, 2147483647, 2147483648u, 4294967294u, 4294967295u};
  for (const std::uint32_t value : kValues) {
    ASSERT_TRUE(qor::PutNumberLine(&file.out, value));
    expected += std::to_string(value) + "\n";
  }
  // Every value below 100000, so that each pair of digits is met in every
  // place.
  for (std::uint32_t value = 0; value < 100000; ++value) {
    ASSERT_TRUE(qor::PutNumberLine(&file.out, value));
    expected += std::to_string(value) + "\n";
  }
  EXPECT_EQ(file.Bytes(), expected);
}

TEST(OutputWriter, ANumberLineAtTheBufferEndFollowsWhatWasBuffered) {
  // From a full buffer to one with room for the longest line, each followed
  // by the longest number.
  for (std::size_t room = 0; room <= qor::kMostDecimalDigits + 1; ++room) {
    WrittenFile file;
    const std::string before(qor::kWriteBuffer - room, 'x');
    ASSERT_TRUE(qor::Put(&file.out, before));
    ASSERT_TRUE(qor::PutNumberLine(&file.out, 4294967295u));
    ASSERT_TRUE(qor::PutNumberLine(&file.out, 7));
    EXPECT_EQ(file.Bytes(), before + "4294967295\n7\n") << "room " << room;
  }
}

}  // namespace
