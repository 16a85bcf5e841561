// The line reader at every chunk size from one byte up, so that each line
// end, a CRLF cut between two reads included, falls on a read boundary; and
// the whole-input read.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tools/qor/input_reader.h"

namespace {

// A pipe holding `bytes`, closed for writing: reads end where the bytes do.
int PipeWith(const std::string& bytes) {
  int ends[2];
  if (pipe(ends) != 0) return -1;
  // Small enough for the pipe's buffer, so one write never blocks.
  EXPECT_EQ(write(ends[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  close(ends[1]);
  return ends[0];
}

// The lines as "text|end" with the ends spelt out, for readable failures.
std::vector<std::string> ReadLines(const std::string& bytes, std::size_t chunk) {
  qor::LineReader reader;
  reader.fd = PipeWith(bytes);
  reader.chunk = chunk;
  std::vector<std::string> lines;
  qor::Line line;
  std::string error;
  for (;;) {
    const qor::ReadResult result = qor::NextLine(&reader, &line, &error);
    if (result != qor::ReadResult::Line) {
      EXPECT_EQ(result, qor::ReadResult::End) << error;
      break;
    }
    const std::string end = line.end == "\r\n" ? "CRLF" : line.end == "\n" ? "LF" : "none";
    lines.push_back(std::string(line.text) + "|" + end);
    EXPECT_EQ(reader.lineNumber, lines.size());
  }
  close(reader.fd);
  return lines;
}

struct LinesCase {
  const char* name;
  std::string bytes;
  std::vector<std::string> lines;
};

TEST(LineReader, SplitsAtLfAndCrlfAtEveryChunkSize) {
  const LinesCase kCases[] = {
      {"empty input", "", {}},
      {"one line without end", "abc", {"abc|none"}},
      {"LF and CRLF", "a\nb\r\nc\n", {"a|LF", "b|CRLF", "c|LF"}},
      {"empty lines of both kinds", "\n\r\n\n", {"|LF", "|CRLF", "|LF"}},
      {"a lone CR is text", "a\rb\n\r", {"a\rb|LF", "\r|none"}},
      {"CR CR LF: only the last CR ends the line", "a\r\r\n", {"a\r|CRLF"}},
      {"a Shift_JIS line",
       "\x95\x5C\x83\x7C\r\n\x83\x5C",
       {"\x95\x5C\x83\x7C|CRLF", "\x83\x5C|none"}},
      {"a line longer than many chunks",
       std::string(300, 'x') + "\r\n" + "y",
       {std::string(300, 'x') + "|CRLF", "y|none"}},
  };
  for (const LinesCase& c : kCases) {
    for (std::size_t chunk : {1u, 2u, 3u, 5u, 7u, 64u, 65536u}) {
      EXPECT_EQ(ReadLines(c.bytes, chunk), c.lines) << c.name << ", chunk " << chunk;
    }
  }
}

// Runs of lines at once: together they give back the input, each run ends
// with a line end (or is a last line without one), and a run passes maxBytes
// only when its first line alone does.
TEST(LineReader, RunsOfLinesGiveBackEveryByte) {
  const std::string kInputs[] = {"a\nb\r\nc\n", "\n\n\nx", std::string(300, 'x') + "\ny\nz",
                                 "no end"};
  for (const std::string& bytes : kInputs) {
    for (std::size_t chunk : {1u, 3u, 64u, 65536u}) {
      for (std::size_t maxBytes : {1u, 4u, 64u}) {
        qor::LineReader reader;
        reader.fd = PipeWith(bytes);
        reader.chunk = chunk;
        qor::Lines lines;
        std::string error;
        std::string joined;
        while (qor::NextLines(&reader, maxBytes, &lines, &error) == qor::ReadResult::Line) {
          const std::size_t firstSize = lines.first.text.size() + lines.first.end.size();
          EXPECT_EQ(lines.bytes.substr(0, firstSize),
                    std::string(lines.first.text) + std::string(lines.first.end));
          EXPECT_LE(lines.bytes.size(), std::max(maxBytes, firstSize));
          EXPECT_TRUE(lines.bytes.back() == '\n' || lines.first.end.empty());
          joined += lines.bytes;
        }
        close(reader.fd);
        EXPECT_EQ(joined, bytes) << "chunk " << chunk << ", maxBytes " << maxBytes;
      }
    }
  }
}

TEST(LineReader, BufferHoldsAboutOneChunkAndTheLongestLine) {
  // Many short lines: the buffer stays at one chunk and a bit, however
  // much passes through it.
  std::string bytes;
  for (int i = 0; i < 2000; ++i) bytes += "abcdefghi\n";
  qor::LineReader reader;
  reader.fd = PipeWith(bytes);
  reader.chunk = 64;
  qor::Line line;
  std::string error;
  int lines = 0;
  while (qor::NextLine(&reader, &line, &error) == qor::ReadResult::Line) ++lines;
  close(reader.fd);
  EXPECT_EQ(lines, 2000);
  EXPECT_LE(reader.buffer.size(), 2 * (reader.chunk + 1));
}

TEST(ReadWhole, GivesEveryByteOfAPipe) {
  std::string bytes;
  for (int i = 0; i < 5000; ++i) bytes += static_cast<char>(i % 251);
  const int fd = PipeWith(bytes);
  qor::ReadBuffer read;
  std::size_t length = 0;
  std::string error;
  ASSERT_TRUE(qor::ReadWhole(fd, qor::kMaxSourceLength, &read, &length, &error)) << error;
  close(fd);
  ASSERT_FALSE(read.empty());
  EXPECT_EQ(std::string(read.data() + 1, length), bytes) << "after the spare byte";
}

TEST(ReadWhole, RefusesAnInputPastTheLimit) {
  const int fd = PipeWith(std::string(101, 'x'));
  qor::ReadBuffer read;
  std::size_t length = 0;
  std::string error;
  EXPECT_FALSE(qor::ReadWhole(fd, 100, &read, &length, &error));
  close(fd);
  EXPECT_EQ(error, "101 bytes is more than a host string holds (4294967295 bytes)");
}

struct LimitCase {
  const char* name;
  std::string bytes;
  bool accepted;  // every line is handed out
};

TEST(LineReader, ALineLongerThanTheLimitIsRefusedHoldingNoMoreThanTheLimit) {
  constexpr std::uint64_t kLimit = 100;
  const LimitCase kCases[] = {
      {"exactly the limit, LF", std::string(100, 'a') + "\n", true},
      {"exactly the limit, CRLF", std::string(100, 'a') + "\r\n", true},
      {"exactly the limit, no end", std::string(100, 'a'), true},
      {"one past, LF", std::string(101, 'a') + "\n", false},
      {"one past: a CR at the very end is text", std::string(100, 'a') + "\r", false},
      {"far past, no LF ever (only the limit is read)", std::string(60000, 'a'), false},
      {"a long line after short ones", "a\nb\n" + std::string(5000, 'c') + "\n", false},
  };
  for (const LimitCase& c : kCases) {
    for (std::size_t chunk :
         {std::size_t{1}, std::size_t{7}, std::size_t{64}, std::size_t{65536}}) {
      qor::LineReader reader;
      reader.fd = PipeWith(c.bytes);
      reader.chunk = chunk;
      reader.maxLine = kLimit;
      qor::Line line;
      std::string error;
      qor::ReadResult result;
      while ((result = qor::NextLine(&reader, &line, &error)) == qor::ReadResult::Line) {
        EXPECT_LE(line.text.size(), kLimit);
      }
      close(reader.fd);
      EXPECT_EQ(result, c.accepted ? qor::ReadResult::End : qor::ReadResult::Error)
          << c.name << ", chunk " << chunk;
      if (!c.accepted) {
        EXPECT_NE(error.find("longer than 100 bytes"), std::string::npos) << c.name << error;
      }
      // The spare byte, the line's text and a CRLF: never more.
      EXPECT_LE(reader.buffer.size(), 1 + kLimit + 2) << c.name << ", chunk " << chunk;
    }
  }
}

TEST(LineReader, EveryTextHasASpareByteInFront) {
  qor::LineReader reader;
  reader.fd = PipeWith("ab\ncd\n");
  qor::Line line;
  std::string error;
  while (qor::NextLine(&reader, &line, &error) == qor::ReadResult::Line) {
    EXPECT_GT(line.text.data(), reader.buffer.data());
  }
  close(reader.fd);
}

}  // namespace
