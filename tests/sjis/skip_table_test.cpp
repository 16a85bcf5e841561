// The skip table's entries, the two searches on hand-traced cases, a proof
// that bytes absent from the pattern are stepped over m at a time, and both
// searches against a byte-by-byte search on random text.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "sjis/engine.h"
#include "tests/sjis/engine_test_support.h"
#include "tests/sjis/guarded_pages.h"

namespace {

struct TableCase {
  const char* name;
  std::string pattern;
  bool folded;
  std::vector<std::pair<std::uint8_t, std::uint32_t>> entries;  // every other byte: m
};

const TableCase kTableCases[] = {
    // exact
    {"aba: the last occurrence counts", "aba", false, {{'a', 0}, {'b', 1}}},
    {"aa: last byte repeated", "aa", false, {{'a', 0}}},
    {"one byte", "x", false, {{'x', 0}}},
    {"exact keeps cases apart", "Ab", false, {{'A', 1}, {'b', 0}}},
    {"double-byte", "\x82\x61", false, {{0x82, 1}, {0x61, 0}}},
    // folded
    {"Ab folded", "Ab", true, {{'A', 1}, {'a', 1}, {'B', 0}, {'b', 0}}},
    {"later case form wins", "aXA", true, {{'A', 0}, {'a', 0}, {'X', 1}, {'x', 1}}},
    {"second byte 61 folds too", "\x82\x61", true, {{0x82, 1}, {0x61, 0}, {0x41, 0}}},
    {"E1 and C1 stay apart", "\xE1\xC1", true, {{0xE1, 1}, {0xC1, 0}}},
    {"neighbours of letters stay apart", "@[`{", true, {{'@', 3}, {'[', 2}, {'`', 1}, {'{', 0}}},
};

TEST(SkipTable, Entries) {
  SkipTable table;
  for (const TableCase& row : kTableCases) {
    SCOPED_TRACE(row.name);
    const ExactCopy pattern(row.pattern);
    const std::uint32_t m = pattern.size();
    std::uint32_t expected[256];
    for (std::uint32_t& entry : expected) entry = m;
    for (const auto& [byte, entry] : row.entries) expected[byte] = entry;
    if (row.folded) {
      BuildFoldedSkipTable(&table, pattern.data(), m);
    } else {
      BuildSkipTable(&table, pattern.data(), m);
    }
    for (int b = 0; b < 256; ++b) EXPECT_EQ(table.shift[b], expected[b]) << "byte " << b;
  }
}

struct SearchCase {
  const char* name;
  std::string pattern;
  std::string range;
  std::uint32_t exact;   // FindExact; the range's length when there is none
  std::uint32_t folded;  // FindFolded
};

const SearchCase kSearchCases[] = {
    // short and empty ranges
    {"range shorter than pattern", "abc", "ab", 2, 2},
    {"empty range", "a", "", 0, 0},
    {"pattern is the range", "abc", "abc", 0, 0},
    // shifts
    {"abd in cbdabd: shift by the first byte", "abd", "cbdabd", 3, 3},
    {"aba in bbaba: candidate not beyond e", "aba", "bbaba", 2, 2},
    {"one-byte pattern walks to the byte", "d", "abcd", 3, 3},
    {"hit at the very end", "xyz", "aaaaaaaaxyz", 8, 8},
    {"hit after a near miss", "xyz", "xyxyzyzxzy", 2, 2},
    {"absent everywhere", "xyz", "abcdefghij", 10, 10},
    // overlap
    {"aa in aaa: the leftmost", "aa", "aaa", 0, 0},
    {"aab in aaaab", "aab", "aaaab", 2, 2},
    // case folding
    {"Ab in xaB", "Ab", "xaB", 3, 1},
    {"neighbours of letters do not fold", "@[", "`{@[", 2, 2},
    {"folded finds 82 61 in 82 41", "\x82\x61", "\x82\x41\x82\x61", 2, 0},
    // bytes 80..FF compare exactly
    {"E1 is not C1", "\xE1", "\xC1\xE1", 1, 1},
    {"FF and DF", "\xFF\xDF", "\xDF\xFF\xFF\xDF", 2, 2},
    {"80..FF absent", "\x80\xFE", "\xA0\xDE\x80\xDE", 4, 4},
};

TEST(SkipTable, Searches) {
  SkipTable table;
  for (const SearchCase& row : kSearchCases) {
    SCOPED_TRACE(row.name);
    const ExactCopy pattern(row.pattern);
    const ExactCopy range(row.range);
    BuildSkipTable(&table, pattern.data(), pattern.size());
    EXPECT_EQ(FindExact(&table, range.data(), pattern.data(), range.size(), pattern.size()),
              row.exact);
    BuildFoldedSkipTable(&table, pattern.data(), pattern.size());
    EXPECT_EQ(FindFolded(&table, range.data(), pattern.data(), range.size(), pattern.size()),
              row.folded);
  }
}

// A pattern two pages long, over a source whose every other page is sealed:
// bytes absent from the pattern move the alignment a whole pattern length,
// so only the last byte of each readable page is looked at until the
// pattern itself comes under the alignment.
TEST(SkipTable, AbsentBytesAreSteppedOverByPatternLength) {
  SkipTable table;
  const std::size_t page = PageSpan::PageSize();
  const std::size_t m = 2 * page;
  const std::size_t absentPages = 6;
  PageSpan source(absentPages + 2);
  std::memset(source.Page(0), 'x', absentPages * page);
  std::memset(source.Page(absentPages), 'A', m);
  for (std::size_t p = 0; p < absentPages; p += 2) source.Seal(p);
  const std::string pattern(m, 'a');
  const ExactCopy patternCopy(pattern);
  const auto n = static_cast<std::uint32_t>((absentPages + 2) * page);
  const auto patternLength = static_cast<std::uint32_t>(m);
  const auto expected = static_cast<std::uint32_t>(absentPages * page);

  BuildFoldedSkipTable(&table, patternCopy.data(), patternLength);
  EXPECT_EQ(FindFolded(&table, source.Page(0), patternCopy.data(), n, patternLength), expected);
  std::memset(source.Page(absentPages), 'a', m);
  BuildSkipTable(&table, patternCopy.data(), patternLength);
  EXPECT_EQ(FindExact(&table, source.Page(0), patternCopy.data(), n, patternLength), expected);
  // Without an occurrence the search ends at the end of its range: the page
  // after it is sealed.
  source.Seal(absentPages);
  const auto absentLength = static_cast<std::uint32_t>(absentPages * page);
  EXPECT_EQ(FindExact(&table, source.Page(0), patternCopy.data(), absentLength, patternLength),
            absentLength);
}

// After a mismatch on a byte absent from the pattern, the alignment moves so
// that the pattern starts just past that byte: the page in between is sealed.
TEST(SkipTable, MismatchMovesPastAnAbsentByte) {
  SkipTable table;
  const std::size_t page = PageSpan::PageSize();
  const std::size_t m = 2 * page;
  PageSpan source(4);
  std::memset(source.Page(0), 'a', m);
  source.Page(2)[-2] = 'z';  // the first alignment fails here, at offset m - 2
  std::memset(source.Page(3), 'z', page);
  source.Seal(2);
  const std::string pattern(m, 'a');
  const ExactCopy patternCopy(pattern);
  const auto n = static_cast<std::uint32_t>(4 * page);
  const auto patternLength = static_cast<std::uint32_t>(m);

  BuildSkipTable(&table, patternCopy.data(), patternLength);
  EXPECT_EQ(FindExact(&table, source.Page(0), patternCopy.data(), n, patternLength), n);
  BuildFoldedSkipTable(&table, patternCopy.data(), patternLength);
  EXPECT_EQ(FindFolded(&table, source.Page(0), patternCopy.data(), n, patternLength), n);
}

TEST(SkipTable, RandomAgainstByteByByteSearch) {
  SkipTable table;
  for (std::uint64_t seed = 1; seed <= 3000; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    Rng rng(seed);
    const std::string text = RandomSjisText(rng, 1 + rng.Below(40));
    const std::string pattern =
        rng.Below(4) == 0 ? RandomSjisText(rng, 1 + rng.Below(3)) : CutPattern(rng, text);
    // A range inside the text, often shorter than the pattern at its edges.
    const std::size_t start = rng.Below(text.size() + 1);
    const std::string range = text.substr(start, rng.Below(text.size() - start + 1));
    SCOPED_TRACE("pattern " + Hex(pattern) + " range " + Hex(range));
    const ExactCopy patternCopy(pattern);
    const ExactCopy rangeCopy(range);
    const std::uint32_t m = patternCopy.size();
    BuildSkipTable(&table, patternCopy.data(), m);
    ASSERT_EQ(FindExact(&table, rangeCopy.data(), patternCopy.data(), rangeCopy.size(), m),
              NaiveFind(range, pattern, false));
    BuildFoldedSkipTable(&table, patternCopy.data(), m);
    ASSERT_EQ(FindFolded(&table, rangeCopy.data(), patternCopy.data(), rangeCopy.size(), m),
              NaiveFind(range, pattern, true));
  }
}

}  // namespace
