// Accepted matches: hits on second bytes rejected, the character count
// starting afresh after each match, the mode 5 verification both ways, the
// table left in place when the caller says so, and the scan against a
// character-by-character model on random text.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "reference/reference_model.h"
#include "sjis/engine.h"
#include "tests/sjis/engine_test_support.h"

namespace {

struct ScanCase {
  const char* name;
  std::string pattern;
  std::string source;
  std::int16_t checkType;
  MatchMode mode;  // what ClassifyPattern gives
  std::vector<std::uint32_t> matches;
};

const ScanCase kScanCases[] = {
    // second-byte decoys
    {"5C of 95 5C rejected", "\x5C", "\x95\x5C\x5C", 0, 1, {2}},
    {"40 of 81 40 rejected", "\x40", "\x81\x40\x40", 0, 1, {2}},
    {"40 only as a second byte", "\x40", "\x81\x40", 0, 1, {}},
    {"40 40 from a second byte", "\x40\x40", "\x81\x40\x40", 0, 1, {}},
    {"40 40 from a second byte, check on", "\x40\x40", "\x81\x40\x40", 1, 1, {}},
    {"A1 A2 from a second byte", "\xA1\xA2", "\x81\xA1\xA2", 0, 1, {}},
    {"A1 A2 on its own", "\xA1\xA2", "\xA1\xA2", 0, 1, {0}},
    {"9F after E0 rejected", "\x9F", "\xE0\x9F\x9F", 0, 1, {2}},
    // a match ending on a lead byte: the count restarts after it
    {"81 in 81 81 40", "\x81", "\x81\x81\x40", 0, 1, {0, 1}},
    {"a 81 twice, the second across 81 61", "a\x81", "a\x81\x61\x81", 0, 4, {0, 2}},
    // overlap
    {"aa in aaa", "aa", "aaa", 0, 3, {0}},
    {"aa in aaaa", "aa", "aaaa", 0, 3, {0, 2}},
    // mode 5 verification
    {"folded hit fails, the next passes", "\x61\x82\x61", "\x41\x82\x41\x61\x82\x61", 0, 5, {3}},
    {"single-byte letter folds", "\x61\x82\x61", "\x41\x82\x61", 0, 5, {0}},
    {"31 61 82 61 against 31 41 82 41", "\x31\x61\x82\x61", "\x31\x41\x82\x41", 0, 5, {}},
    {"a 82 41 against A 82 61", "a\x82\x41", "A\x82\x61", 0, 5, {}},
    {"a 82 41 against A 82 41", "a\x82\x41", "A\x82\x41", 0, 5, {0}},
    {"lead first, fails then passes", "\x82\x61\x61", "\x82\x41\x61\x82\x61\x61", 0, 5, {3}},
    // separators and folding
    {"comma", ",", "a,b,,c", 0, 0, {1, 3, 4}},
    {"comma, check on", ",", "a,b,,c", 1, 0, {1, 3, 4}},
    {"ab in xAbyaB", "ab", "xAbyaB", 0, 3, {1, 4}},
    {"ab in xAbyaB, check on", "ab", "xAbyaB", 1, 1, {}},
    {"letter not first, hit from a second byte", "@a", "\x81\x40\x61@A", 0, 2, {3}},
    {"letter then double-byte", "a\x81\x40", "A\x81\x40\x61\x81\x40", 0, 4, {0, 3}},
    // nothing to find
    {"absent", "z", "abc", 0, 3, {}},
    {"pattern longer than source", "abc", "ab", 0, 3, {}},
    {"hit at the end", "b", "aab", 0, 3, {2}},
};

TEST(MatchCursor, AcceptedMatches) {
  for (const ScanCase& row : kScanCases) {
    SCOPED_TRACE(row.name);
    const ExactCopy pattern(row.pattern);
    const ExactCopy source(row.source);
    const MatchMode mode = ClassifyPattern(pattern.data(), pattern.size(), row.checkType);
    EXPECT_EQ(mode, row.mode);
    std::vector<std::uint32_t> matches;
    bool staysFinished = false;
    ASSERT_TRUE(ScanAll(source.data(), source.size(), pattern.data(), pattern.size(), mode,
                        &matches, &staysFinished));
    EXPECT_EQ(matches, row.matches);
    EXPECT_TRUE(staysFinished);
  }
}

// Each cursor prepares its own search, skip table included: with the
// scalar twin, a cursor opened for another pattern in the meantime (whose
// table would align 'z' with the last byte) cannot mislead it, in any mode.
TEST(MatchCursor, PreparesItsOwnSearch) {
  const KernelScope scope(ScanKernel::Scalar);
  ASSERT_TRUE(scope.selected());
  const ExactCopy pattern(std::string("ab"));
  const ExactCopy source(std::string(30, 'z') + "ab");  // longer than the short path takes
  const ExactCopy other(std::string("zq"));
  for (MatchMode mode : {MatchMode{0}, MatchMode{1}, MatchMode{3}}) {
    SCOPED_TRACE("mode " + std::to_string(mode));
    MatchCursor cursor;
    MatchCursor another;
    ASSERT_TRUE(OpenMatchCursor(&cursor, source.data(), source.size(), pattern.data(),
                                pattern.size(), mode));
    ASSERT_TRUE(
        OpenMatchCursor(&another, source.data(), source.size(), other.data(), other.size(), mode));
    std::uint32_t match = 0;
    EXPECT_TRUE(NextAcceptedMatch(&cursor, &match));
    EXPECT_EQ(match, 30u);
    EXPECT_FALSE(NextAcceptedMatch(&another, &match));
    CloseMatchCursor(&cursor);
    CloseMatchCursor(&another);
  }
}

void ExpectScanAsModel(const std::string& source, const std::string& pattern, MatchMode mode) {
  SCOPED_TRACE("mode " + std::to_string(mode));
  const ExactCopy sourceCopy(source);
  const ExactCopy patternCopy(pattern);
  // A scan meant to stop early takes the short path on sources up to
  // kShortFirstMatchesLength, and must give the same matches to the end.
  for (ScanReach reach :
       {ScanReach::kWholeSource, ScanReach::kFewMatches, ScanReach::kFirstMatch}) {
    SCOPED_TRACE("reach " + std::to_string(static_cast<int>(reach)));
    std::vector<std::uint32_t> matches;
    bool staysFinished = false;
    ASSERT_TRUE(ScanAll(sourceCopy.data(), sourceCopy.size(), patternCopy.data(),
                        patternCopy.size(), mode, &matches, &staysFinished, reach));
    const std::vector<std::uint32_t> expected = model::AcceptedMatches(source, pattern, mode);
    EXPECT_EQ(matches, expected);
    EXPECT_TRUE(staysFinished);
    // A field's bounds: the k-th match and the one after it, in one scan.
    for (std::uint32_t k = 0; k <= 3; ++k) {
      MatchCursor cursor;
      ASSERT_TRUE(OpenMatchCursor(&cursor, sourceCopy.data(), sourceCopy.size(), patternCopy.data(),
                                  patternCopy.size(), mode, reach));
      std::uint32_t last = 0xFFFFFFFFu;
      std::uint32_t next = 0xFFFFFFFFu;
      const std::uint32_t skipped = SkipToNextMatch(&cursor, k, &last, &next);
      const auto total = static_cast<std::uint32_t>(expected.size());
      EXPECT_EQ(skipped, std::min(k, total)) << "k " << k;
      if (skipped != 0) {
        EXPECT_EQ(last, expected[skipped - 1]) << "k " << k;
      }
      if (skipped == k) {
        EXPECT_EQ(next, k < total ? expected[k] : sourceCopy.size()) << "k " << k;
      }
      CloseMatchCursor(&cursor);
    }
  }
}

TEST(MatchCursor, RandomAgainstModel) {
  for (std::uint64_t seed = 1; seed <= 3000; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    Rng rng(seed);
    const std::string source = RandomSjisText(rng, 1 + rng.Below(72));
    const std::string pattern =
        rng.Below(5) == 0 ? RandomSjisText(rng, 1 + rng.Below(4)) : CutPattern(rng, source);
    SCOPED_TRACE("pattern " + Hex(pattern) + " source " + Hex(source));
    const ExactCopy patternCopy(pattern);
    for (std::int16_t checkType : {std::int16_t{0}, std::int16_t{1}}) {
      ExpectScanAsModel(source, pattern,
                        ClassifyPattern(patternCopy.data(), patternCopy.size(), checkType));
    }
    // Every mode on every pattern, so that each path meets every kind of pattern.
    for (MatchMode mode = 0; mode <= 5; ++mode) ExpectScanAsModel(source, pattern, mode);
    if (HasFailure()) return;
  }
}

}  // namespace
