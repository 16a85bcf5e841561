// The prepared search's first hit with every kernel this CPU has, against
// the byte-by-byte search: exhaustive short strings over one byte of each
// class, long random sources at every alignment with hits across block
// edges, and long patterns that send the vector kernels to Two-Way.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sjis/engine.h"
#include "tests/sjis/engine_test_support.h"

namespace {

// One byte of each class: lead (and trail), ASCII trail letter in both cases,
// trail that is never a lead, and a byte that is neither.
const char kClassBytes[] = {'\x81', 'a', 'A', '\xA1', ','};

std::uint32_t FindWith(ScanKernel kernel, const std::string& range, const std::string& pattern,
                       bool folded, std::uint32_t start = 0) {
  const KernelScope scope(kernel);
  const ExactCopy rangeCopy(range);
  const ExactCopy patternCopy(pattern);
  PreparedSearch search;
  PrepareSearch(&search, patternCopy.data(), patternCopy.size(), folded);
  return FindPrepared(&search, rangeCopy.data() + start, rangeCopy.size() - start);
}

TEST(PreparedSearch, ExhaustiveShortSearches) {
  const std::vector<std::string> sources =
      AllStrings(5, std::string(kClassBytes, sizeof kClassBytes));
  const std::vector<std::string> patterns =
      AllStrings(3, std::string(kClassBytes, sizeof kClassBytes));
  for (ScanKernel kernel : AvailableKernels()) {
    SCOPED_TRACE(ScanKernelName(kernel));
    const KernelScope scope(kernel);
    for (std::size_t p = 1; p < patterns.size(); ++p) {
      const ExactCopy pattern(patterns[p]);
      for (bool folded : {false, true}) {
        PreparedSearch search;
        PrepareSearch(&search, pattern.data(), pattern.size(), folded);
        for (const std::string& sourceBytes : sources) {
          const ExactCopy source(sourceBytes);
          ASSERT_EQ(FindPrepared(&search, source.data(), source.size()),
                    NaiveFind(sourceBytes, patterns[p], folded))
              << "pattern " << Hex(patterns[p]) << " source " << Hex(sourceBytes) << " folded "
              << folded;
        }
      }
    }
  }
}

// Several KB of decoy-rich text, searched from every start offset 0..70 so
// that block edges fall everywhere, for patterns cut from it (hits across
// 16-, 32- and 64-byte edges) and patterns not in it.
TEST(PreparedSearch, RandomLongSourcesAtEveryAlignment) {
  for (std::uint64_t seed = 1; seed <= 60; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    Rng rng(seed);
    const std::string source = RandomSjisText(rng, 1000 + rng.Below(4000));
    std::string pattern = CutPattern(rng, source);
    if (pattern.size() > 40) pattern.resize(1 + rng.Below(40));
    const bool folded = rng.Below(2) == 0;
    for (std::uint32_t start = 0; start <= 70; ++start) {
      const std::uint32_t expected = NaiveFind(source.substr(start), pattern, folded);
      for (ScanKernel kernel : AvailableKernels()) {
        ASSERT_EQ(FindWith(kernel, source, pattern, folded, start), expected)
            << ScanKernelName(kernel) << " start " << start << " pattern " << Hex(pattern);
      }
    }
  }
}

// One occurrence planted at every offset of a 200-byte filler, so that it
// straddles every block edge; the filler holds the pattern's first and last
// bytes as near misses.
TEST(PreparedSearch, PlantedHitAtEveryOffset) {
  const std::string patterns[] = {"\x81\x41", "a\x82\x61", "xyzzy",
                                  "|",        "\x5C",      std::string(40, 'q') + "Z"};
  for (const std::string& pattern : patterns) {
    for (std::size_t at = 0; at + pattern.size() <= 200; ++at) {
      std::string source(200, pattern[0]);
      for (std::size_t i = 1; i < 200; i += 3) source[i] = pattern.back();
      source.replace(at, pattern.size(), pattern);
      for (bool folded : {false, true}) {
        const std::uint32_t expected = NaiveFind(source, pattern, folded);
        for (ScanKernel kernel : AvailableKernels()) {
          ASSERT_EQ(FindWith(kernel, source, pattern, folded), expected)
              << ScanKernelName(kernel) << " pattern " << Hex(pattern) << " at " << at;
        }
      }
    }
  }
}

// Long patterns whose candidates fail late: the vector kernels give up on
// verifying and hand over to Two-Way, which must agree. Periodic and
// non-periodic patterns, found and not found, folded too.
TEST(PreparedSearch, LongPatternsThroughTwoWay) {
  struct LongCase {
    const char* name;
    std::string pattern;
    std::string source;
  };
  const std::string as(3000, 'a');
  const LongCase kCases[] = {
      {"b then 999 a, absent", "b" + std::string(999, 'a'), as},
      {"999 a then b, absent", std::string(999, 'a') + "b", as},
      {"a..ab..a, absent", std::string(300, 'a') + "b" + std::string(300, 'a'), as},
      {"a..ab..a, at the end", std::string(300, 'a') + "b" + std::string(300, 'a'),
       as + "b" + std::string(300, 'a')},
      {"aab repeated", "aabaabaabaab" + std::string(100, 'a'),
       as + "aabaabaabaab" + std::string(100, 'a')},
      {"folded A..AbA..A", std::string(200, 'A') + "b" + std::string(200, 'A'),
       as + "B" + std::string(250, 'a')},
      {"abab period 2", "ababababababababababab",
       std::string(5000, 'a') + "ababab" + std::string(5000, 'b') + "ababababababababababab"},
  };
  for (const LongCase& row : kCases) {
    SCOPED_TRACE(row.name);
    for (bool folded : {false, true}) {
      const std::uint32_t expected = NaiveFind(row.source, row.pattern, folded);
      for (ScanKernel kernel : AvailableKernels()) {
        EXPECT_EQ(FindWith(kernel, row.source, row.pattern, folded), expected)
            << ScanKernelName(kernel) << " folded " << folded;
      }
    }
  }
}

}  // namespace
