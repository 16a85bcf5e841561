// The line ends of a run, found 16 bytes at a time, against the plain twin
// that asks memchr for each: the same ends in the same order, on runs whose
// last byte lies just before an unreadable page, so that a read past the run
// faults.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "host/guarded_memory.h"
#include "tools/qor/line_ends.h"

namespace {

// Every end the finder hands out, as offsets into the run.
template <typename Finder>
std::vector<std::size_t> EndsOf(std::string_view run, char lineEnd) {
  Finder finder(run, lineEnd);
  std::vector<std::size_t> ends;
  for (const char* at = finder.Next(); at != nullptr; at = finder.Next()) {
    ends.push_back(static_cast<std::size_t>(at - run.data()));
  }
  // Once done, it stays done.
  EXPECT_EQ(finder.Next(), nullptr);
  return ends;
}

// Both finders on bytes placed at the very end of a guarded block.
void ExpectSameEnds(const std::string& bytes, char lineEnd, const std::string& name) {
  host::GuardedBlock block = host::AllocateGuarded(bytes.size() + 1, /*guard=*/true);
  char* text = static_cast<char*>(block.data) + 1;
  if (!bytes.empty()) std::memcpy(text, bytes.data(), bytes.size());
  const std::string_view run(text, bytes.size());
  std::vector<std::size_t> expected;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == lineEnd) expected.push_back(i);
  }
  EXPECT_EQ(EndsOf<qor::PlainLineEnds>(run, lineEnd), expected) << name;
  EXPECT_EQ(EndsOf<qor::LineEnds>(run, lineEnd), expected) << name;
  host::FreeGuarded(&block);
}

TEST(LineEnds, FindEveryEndInOrder) {
  const struct {
    const char* name;
    std::string bytes;
  } kCases[] = {
      {"empty run", ""},
      {"one LF", "\n"},
      {"no end at all", "abc"},
      {"short lines", "a,b\na,b\n\n\r\nx\n"},
      {"an end on the 16th and the 17th byte",
       std::string(15, 'a') + "\n\n" + std::string(14, 'b') + "\n"},
      {"a last block of one byte", std::string(16, 'a') + "\n"},
      {"bytes past 0x7F beside the ends", "\x83\x0A\x81\x0A\xFF\n\x8A\n\x0A\x0A"},
      {"every byte an end", std::string(40, '\n')},
      {"a long line", std::string(1000, 'x') + "\n" + std::string(33, 'y')},
  };
  for (const auto& c : kCases) ExpectSameEnds(c.bytes, '\n', c.name);
  ExpectSameEnds(std::string("a\0b\nc\0\0", 7), '\0', "NUL ends");
}

TEST(LineEnds, AgreeWithThePlainTwinOnRandomRuns) {
  const unsigned seed = std::random_device()();
  std::printf("seed %u\n", seed);
  std::mt19937 random(seed);
  // Runs of every length up to a few blocks, with ends from rare to dense,
  // and the end byte among bytes of every value.
  for (int round = 0; round < 2000; ++round) {
    const std::size_t length = random() % 80;
    const unsigned density = 1 + random() % 16;
    const char lineEnd = random() % 4 == 0 ? '\0' : '\n';
    std::string bytes(length, 'a');
    for (char& b : bytes) {
      b = random() % density == 0 ? lineEnd : static_cast<char>(random() % 256);
    }
    ExpectSameEnds(bytes, lineEnd,
                   "seed " + std::to_string(seed) + ", round " + std::to_string(round));
  }
}

}  // namespace
