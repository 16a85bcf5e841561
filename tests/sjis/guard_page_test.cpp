// Every entry of the engine on sources and patterns whose last byte is the
// last readable byte before a sealed page, many of them ending in a lead
// byte: a read past the end stops the test. Sources and patterns are also
// read-only, so a write to them stops it too.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "reference/reference_model.h"
#include "sjis/engine.h"
#include "tests/sjis/engine_test_support.h"
#include "tests/sjis/guarded_pages.h"

namespace {

const std::string kSources[] = {
    "\x81",
    "a\x81",
    "\x81\x40\x81",
    "\xE0",
    "\xFC",
    "\x9F\x9F\x9F",
    "\x82\x61\x82",
    "\x81\x81",
    "a",
    "\x5C",
    "A,b\x9F",
    "\x95\x5C\x5C",
    "a\x82\x61\x41\x82\x41",
    "aA\x81\x61\x81",
};

const std::string kPatterns[] = {
    "\x81", "a\x81", "\x82\x61\x82", "a", "\x5C", "\x81\x40\x81", "\x9F\x9F", "a\x82\x61", "A\x82",
};

TEST(GuardPage, StepCharAndUppercase) {
  for (const std::string& bytes : kSources) {
    SCOPED_TRACE(Hex(bytes));
    const GuardedBytes run(bytes);
    for (std::uint32_t at = 0; at < run.size(); ++at) {
      EXPECT_EQ(StepChar(run.data(), run.size(), at), at + model::CharLength(bytes, at));
    }
    GuardedBytes buffer(bytes, true);
    UppercaseSjis(buffer.writable_data(), buffer.size());
    EXPECT_EQ(Hex(buffer.str()), Hex(model::UppercaseText(bytes)));
  }
}

struct GuardedClassCase {
  std::string pattern;
  MatchMode checkOff;
  MatchMode checkOn;
};

const GuardedClassCase kClassCases[] = {
    {"\x81", 1, 1},         {"a\x81", 4, 1},         {"1a\x81", 2, 0},
    {"\x82\x61\x82", 1, 1}, {"a\x82\x61\x82", 5, 1}, {"a", 3, 1},
};

TEST(GuardPage, Classification) {
  for (const GuardedClassCase& row : kClassCases) {
    SCOPED_TRACE(Hex(row.pattern));
    const GuardedBytes pattern(row.pattern);
    EXPECT_EQ(ClassifyPattern(pattern.data(), pattern.size(), 0), row.checkOff);
    EXPECT_EQ(ClassifyPattern(pattern.data(), pattern.size(), 1), row.checkOn);
  }
}

// Both searches from every offset of the source to its end, the empty range
// at the end included.
TEST(GuardPage, Searches) {
  SkipTable table;
  for (const std::string& patternBytes : kPatterns) {
    const GuardedBytes pattern(patternBytes);
    for (const std::string& sourceBytes : kSources) {
      SCOPED_TRACE("pattern " + Hex(patternBytes) + " source " + Hex(sourceBytes));
      const GuardedBytes source(sourceBytes);
      for (std::uint32_t start = 0; start <= source.size(); ++start) {
        const std::string range = sourceBytes.substr(start);
        const std::uint32_t n = source.size() - start;
        BuildSkipTable(&table, pattern.data(), pattern.size());
        EXPECT_EQ(FindExact(&table, source.data() + start, pattern.data(), n, pattern.size()),
                  NaiveFind(range, patternBytes, false));
        BuildFoldedSkipTable(&table, pattern.data(), pattern.size());
        EXPECT_EQ(FindFolded(&table, source.data() + start, pattern.data(), n, pattern.size()),
                  NaiveFind(range, patternBytes, true));
      }
    }
  }
}

TEST(GuardPage, ScanInEveryMode) {
  for (const std::string& patternBytes : kPatterns) {
    const GuardedBytes pattern(patternBytes);
    for (const std::string& sourceBytes : kSources) {
      const GuardedBytes source(sourceBytes);
      for (MatchMode mode = 0; mode <= 5; ++mode) {
        SCOPED_TRACE("pattern " + Hex(patternBytes) + " source " + Hex(sourceBytes) + " mode " +
                     std::to_string(mode));
        std::vector<std::uint32_t> matches;
        bool staysFinished = false;
        ASSERT_TRUE(ScanAll(source.data(), source.size(), pattern.data(), pattern.size(), mode,
                            &matches, &staysFinished));
        EXPECT_EQ(matches, model::AcceptedMatches(sourceBytes, patternBytes, mode));
        EXPECT_TRUE(staysFinished);
      }
    }
  }
}

// Every kernel (the scalar twin also on the block paths) on sources of every length 0..300 that end
// against a sealed page (so the start takes every alignment) and that begin right after one: a load
// past the end or before the start stops the test. Patterns ending in a lead byte, one-byte ones
// for the byte count, the one- and two-byte ones that the block counts and skips serve, ones that
// overlap, the text's own first 16, 32 and 33 bytes (the widest patterns the block walks verify in
// one vector, and one past), and a long one.
TEST(GuardPage, KernelsAtEveryLengthAndAlignment) {
  Rng rng(7);
  const std::string text = RandomSjisText(rng, 300);
  const std::string patterns[] = {"\x81",
                                  ",",
                                  "a\x81",
                                  "\x81\x41",
                                  "|",
                                  "\x82\x61\x82",
                                  "A\x82",
                                  "aa",
                                  text.substr(0, 16),
                                  text.substr(0, 32),
                                  text.substr(0, 33),
                                  std::string(70, 'a') + "\x81"};
  PageSpan span(3);
  span.Seal(0);
  for (const KernelRun& run : KernelRuns()) {
    SCOPED_TRACE(KernelRunName(run));
    const KernelRunScope scope(run);
    for (const std::string& patternBytes : patterns) {
      const GuardedBytes pattern(patternBytes);
      for (std::uint32_t length = 0; length <= 300; ++length) {
        const std::string sourceBytes = text.substr(0, length);
        const GuardedBytes atEnd(sourceBytes);
        std::memcpy(span.Page(1), sourceBytes.data(), length);
        for (const std::uint8_t* source :
             {atEnd.data(), static_cast<const std::uint8_t*>(span.Page(1))}) {
          for (bool folded : {false, true}) {
            PreparedSearch search;
            PrepareSearch(&search, pattern.data(), pattern.size(), folded);
            ASSERT_EQ(FindPrepared(&search, source, length),
                      NaiveFind(sourceBytes, patternBytes, folded))
                << Hex(patternBytes) << " length " << length;
          }
          if (patternBytes.size() == 1) {
            PreparedSearch search;
            PrepareSearch(&search, pattern.data(), 1, false);
            std::uint32_t expected = 0;
            for (char c : sourceBytes) expected += c == patternBytes[0] ? 1u : 0u;
            ASSERT_EQ(CountPreparedByte(&search, source, length), expected) << length;
          }
        }
        if (length == 0) continue;
        for (MatchMode mode = 0; mode <= 5; ++mode) {
          std::vector<std::uint32_t> matches;
          bool staysFinished = false;
          ASSERT_TRUE(ScanAll(atEnd.data(), length, pattern.data(), pattern.size(), mode, &matches,
                              &staysFinished));
          ASSERT_EQ(matches, model::AcceptedMatches(sourceBytes, patternBytes, mode))
              << Hex(patternBytes) << " length " << length << " mode " << mode;
          // The block counts and skips, from both sealed edges.
          const std::uint32_t total = static_cast<std::uint32_t>(matches.size());
          for (const std::uint8_t* source :
               {atEnd.data(), static_cast<const std::uint8_t*>(span.Page(1))}) {
            MatchCursor cursor;
            ASSERT_TRUE(
                OpenMatchCursor(&cursor, source, length, pattern.data(), pattern.size(), mode));
            ASSERT_EQ(CountRemainingMatches(&cursor), total) << Hex(patternBytes) << " " << length;
            CloseMatchCursor(&cursor);
            ASSERT_TRUE(
                OpenMatchCursor(&cursor, source, length, pattern.data(), pattern.size(), mode));
            std::uint32_t last = 0;
            ASSERT_EQ(SkipAcceptedMatches(&cursor, total + 1, &last), total)
                << Hex(patternBytes) << " " << length;
            if (total != 0) {
              ASSERT_EQ(last, matches.back()) << Hex(patternBytes) << " " << length;
            }
            CloseMatchCursor(&cursor);
          }
        }
      }
    }
  }
}

// The count's stretches where candidates fill most blocks, which read a
// whole block's bytes under every byte of the pattern: sources that end
// against a sealed page at every alignment of their last two blocks, and
// one between two sealed pages.
TEST(GuardPage, DenseCountsAtTheEdges) {
  const std::string words[] = {
      "a\x83\x54\x83\x43"
      "b",
      "sale",
      "ab\x83\x54"
      "cd\x83\x43"
      "ef"};
  PageSpan span(3);
  span.Seal(0);
  const std::size_t between = 2 * PageSpan::PageSize();
  for (const std::string& word : words) {
    const GuardedBytes pattern(word);
    const MatchMode mode = ClassifyPattern(pattern.data(), pattern.size(), 0);
    std::string text;
    while (text.size() < between) text += word + ",\x81" + word + " Sale;";
    const auto count = [&](const std::uint8_t* source, std::uint32_t length) {
      MatchCursor cursor;
      EXPECT_TRUE(OpenMatchCursor(&cursor, source, length, pattern.data(), pattern.size(), mode));
      const std::uint32_t total = CountRemainingMatches(&cursor);
      CloseMatchCursor(&cursor);
      return total;
    };
    std::memcpy(span.Page(1), text.data(), between);
    const auto betweenExpected = model::AcceptedMatches(text.substr(0, between), word, mode).size();
    for (std::uint32_t length = 6000; length < 6130; ++length) {
      const std::string sourceBytes = text.substr(0, length);
      const GuardedBytes source(sourceBytes);
      const std::size_t expected = model::AcceptedMatches(sourceBytes, word, mode).size();
      for (const KernelRun& run : KernelRuns()) {
        const KernelRunScope scope(run);
        ASSERT_EQ(count(source.data(), length), expected)
            << KernelRunName(run) << " " << Hex(word) << " length " << length;
        if (length == 6000) {
          ASSERT_EQ(count(span.Page(1), static_cast<std::uint32_t>(between)), betweenExpected)
              << KernelRunName(run) << " " << Hex(word);
        }
      }
    }
  }
}

}  // namespace
