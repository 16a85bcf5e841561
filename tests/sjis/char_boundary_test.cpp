// The boundary test by lead-byte parity against the forward walk it
// replaces, and whole scans with every kernel against the character model:
// every byte string up to length 6 over one byte of each class, every pattern
// shape up to three bytes over the same, long random sources and the
// adversarial ones (runs of 81, patterns ending in a lead byte, mode 5 near
// misses).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "reference/reference_model.h"
#include "sjis/engine.h"
#include "tests/sjis/engine_test_support.h"

namespace {

// Lead (also trail), ASCII trail letter, trail that is never a lead, neither.
const char kClassBytes[] = {'\x81', 'a', '\xA1', ','};

// The walk the parity rule replaces: StepChar from position while before h.
bool BoundaryByWalk(const std::uint8_t* source, std::uint32_t length, std::uint32_t position,
                    std::uint32_t h) {
  std::uint32_t walker = position;
  while (walker < h) walker = StepChar(source, length, walker);
  return walker == h;
}

// Every position that the walk from 0 reaches is a valid starting position,
// and from each, every hit at or after it.
TEST(CharBoundary, ParityAgreesWithTheWalkOnEveryShortString) {
  const std::string bytes(kClassBytes, sizeof kClassBytes);
  for (const std::string& text : AllStrings(6, bytes + "\xE0\x40")) {
    const ExactCopy source(text);
    const std::uint32_t length = source.size();
    for (std::uint32_t position = 0; position < length;
         position = StepChar(source.data(), length, position)) {
      for (std::uint32_t h = position; h < length; ++h) {
        ASSERT_EQ(HitOnCharBoundary(source.data(), position, h),
                  BoundaryByWalk(source.data(), length, position, h))
            << Hex(text) << " from " << position << " hit " << h;
      }
    }
  }
}

// The position after an accepted match need not be a boundary counted from
// 0: {81} in {81 81 40} is accepted at 0, and from 1 the hit at 1 is one.
TEST(CharBoundary, CountsBackNoFurtherThanThePosition) {
  const ExactCopy source(std::string("\x81\x81\x40"));
  EXPECT_TRUE(HitOnCharBoundary(source.data(), 0, 0));
  EXPECT_FALSE(HitOnCharBoundary(source.data(), 0, 1));
  EXPECT_TRUE(HitOnCharBoundary(source.data(), 1, 1));
  EXPECT_FALSE(HitOnCharBoundary(source.data(), 1, 2));
}

// The accepted matches of a whole scan with the kernel, and a check that
// CountRemainingMatches gives as many, from the start and from just past the
// first match (a difference shows as a sentinel match).
std::vector<std::uint32_t> ScanWithReach(ScanKernel kernel, const std::string& source,
                                         const std::string& pattern, MatchMode mode,
                                         ScanReach reach) {
  const KernelScope scope(kernel);
  const ExactCopy sourceCopy(source);
  const ExactCopy patternCopy(pattern);
  std::vector<std::uint32_t> matches;
  bool staysFinished = false;
  if (!ScanAll(sourceCopy.data(), sourceCopy.size(), patternCopy.data(), patternCopy.size(), mode,
               &matches, &staysFinished, reach) ||
      !staysFinished) {
    matches.push_back(0xFFFFFFFFu);
  }
  const std::vector<std::uint32_t> accepted = matches;
  for (std::size_t skipped : {std::size_t{0}, std::size_t{1}}) {
    MatchCursor cursor;
    if (!OpenMatchCursor(&cursor, sourceCopy.data(), sourceCopy.size(), patternCopy.data(),
                         patternCopy.size(), mode, reach)) {
      continue;
    }
    std::uint32_t match = 0;
    std::size_t taken = 0;
    while (taken < skipped && NextAcceptedMatch(&cursor, &match)) ++taken;
    const std::size_t counted = taken + CountRemainingMatches(&cursor);
    if (counted != matches.size() || NextAcceptedMatch(&cursor, &match)) {
      matches.push_back(0xFFFFFFFEu);
    }
    CloseMatchCursor(&cursor);
  }
  // SkipAcceptedMatches passes over the first k and leaves the scan at the
  // next one.
  const std::size_t total = matches.size();
  for (std::size_t k : {std::size_t{1}, std::size_t{2}, total / 2, total, total + 3}) {
    MatchCursor cursor;
    if (k == 0 || !OpenMatchCursor(&cursor, sourceCopy.data(), sourceCopy.size(),
                                   patternCopy.data(), patternCopy.size(), mode, reach)) {
      continue;
    }
    std::uint32_t last = 0xFFFFFFFFu;
    const std::size_t skipped = SkipAcceptedMatches(&cursor, static_cast<std::uint32_t>(k), &last);
    std::uint32_t next = 0;
    const bool more = NextAcceptedMatch(&cursor, &next);
    const std::size_t expectedSkipped = k < total ? k : total;
    if (skipped != expectedSkipped || (skipped != 0 && last != matches[skipped - 1]) ||
        more != (skipped < total) || (more && next != matches[skipped])) {
      matches.push_back(0xFFFFFFFDu);
    }
    CloseMatchCursor(&cursor);
  }
  // SkipToNextMatch passes over the first k and finds the one after them in
  // the same scan, and the scan goes on after that one.
  const std::uint32_t length = sourceCopy.size();
  for (std::size_t k :
       {std::size_t{0}, std::size_t{1}, std::size_t{2}, total / 2, total, total + 3}) {
    MatchCursor cursor;
    if (!OpenMatchCursor(&cursor, sourceCopy.data(), length, patternCopy.data(), patternCopy.size(),
                         mode, reach)) {
      continue;
    }
    std::uint32_t last = 0xFFFFFFFFu;
    std::uint32_t nextMatch = 0xFFFFFFFFu;
    const std::size_t skipped =
        SkipToNextMatch(&cursor, static_cast<std::uint32_t>(k), &last, &nextMatch);
    const std::size_t expectedSkipped = k < total ? k : total;
    bool right = skipped == expectedSkipped && (skipped == 0 || last == matches[skipped - 1]);
    if (right && skipped == k) {
      right = nextMatch == (k < total ? matches[k] : length);
      std::uint32_t after = 0;
      const bool more = NextAcceptedMatch(&cursor, &after);
      right = right && more == (k + 1 < total) && (!more || after == matches[k + 1]);
    }
    if (!right) matches.push_back(0xFFFFFFFCu);
    CloseMatchCursor(&cursor);
  }
  // After AcceptedMatchAhead has looked, the matches, their count and the
  // skips are the same as without it.
  for (int use = 0; use < 3; ++use) {
    MatchCursor cursor;
    if (!OpenMatchCursor(&cursor, sourceCopy.data(), length, patternCopy.data(), patternCopy.size(),
                         mode, reach)) {
      continue;
    }
    bool right = AcceptedMatchAhead(&cursor) == !accepted.empty() &&
                 AcceptedMatchAhead(&cursor) == !accepted.empty();
    if (use == 0) {
      right = right && CountRemainingMatches(&cursor) == accepted.size();
    } else if (use == 1) {
      std::vector<std::uint32_t> seen;
      std::uint32_t match = 0;
      while (NextAcceptedMatch(&cursor, &match)) seen.push_back(match);
      right = right && seen == accepted;
    } else if (!accepted.empty()) {
      std::uint32_t last = 0;
      const auto k = static_cast<std::uint32_t>((accepted.size() + 1) / 2);
      right = right && SkipAcceptedMatches(&cursor, k, &last) == k && last == accepted[k - 1];
    }
    if (!right) matches.push_back(0xFFFFFFF9u);
    CloseMatchCursor(&cursor);
  }
  // NextAcceptedBlock gives the same matches block by block, taken in turns
  // with NextAcceptedMatch, and its masks hold at least one bit.
  {
    MatchCursor cursor;
    if (OpenMatchCursor(&cursor, sourceCopy.data(), length, patternCopy.data(), patternCopy.size(),
                        mode, reach)) {
      std::vector<std::uint32_t> seen;
      bool blocks = true;
      for (;; blocks = !blocks) {
        if (blocks) {
          CandidateMask mask = 0;
          const std::uint32_t base = NextAcceptedBlock(&cursor, &mask);
          if (base == length) break;
          if (mask == 0) seen.push_back(0xFFFFFFFBu);
          for (; mask != 0; mask &= mask - 1) seen.push_back(base + LowestBit(mask));
        } else {
          std::uint32_t match = 0;
          if (!NextAcceptedMatch(&cursor, &match)) break;
          seen.push_back(match);
        }
      }
      CandidateMask none = 0;
      if (seen != accepted || NextAcceptedBlock(&cursor, &none) != length) {
        matches.push_back(0xFFFFFFFAu);
      }
      CloseMatchCursor(&cursor);
    }
  }
  return matches;
}

// ScanWithReach for a whole scan; past the short path's own length, where a
// scan meant to stop early takes other paths, the same from cursors opened
// so (a difference shows as a sentinel match).
std::vector<std::uint32_t> ScanWith(ScanKernel kernel, const std::string& source,
                                    const std::string& pattern, MatchMode mode) {
  std::vector<std::uint32_t> matches =
      ScanWithReach(kernel, source, pattern, mode, ScanReach::kWholeSource);
  if (source.size() <= kShortSourceLength) return matches;
  for (ScanReach reach : {ScanReach::kFewMatches, ScanReach::kFirstMatch}) {
    if (ScanWithReach(kernel, source, pattern, mode, reach) != matches) {
      matches.push_back(0xFFFFFFF8u);
    }
  }
  return matches;
}

// Every source up to length 6 and every pattern up to length 3 over the class
// bytes (which give every mode: {2C} 0, {81} and {A1} 1, {2C 61} 2, {61} 3,
// {61 2C} 4, {61 81 61} 5), in the pattern's own mode and, for the modes
// with a boundary, in mode 1 and mode 3 as well.
TEST(CharBoundary, ExhaustiveScansAgainstTheModel) {
  const std::string bytes(kClassBytes, sizeof kClassBytes);
  const std::vector<std::string> sources = AllStrings(6, bytes);
  const std::vector<std::string> patterns = AllStrings(3, bytes);
  const std::vector<ScanKernel> kernels = AvailableKernels();
  for (std::size_t p = 1; p < patterns.size(); ++p) {
    const std::string& pattern = patterns[p];
    const ExactCopy patternCopy(pattern);
    const MatchMode own = ClassifyPattern(patternCopy.data(), patternCopy.size(), 0);
    for (MatchMode mode : {own, MatchMode{1}, MatchMode{3}}) {
      for (std::size_t s = 1; s < sources.size(); ++s) {
        const std::vector<std::uint32_t> expected =
            model::AcceptedMatches(sources[s], pattern, mode);
        for (ScanKernel kernel : kernels) {
          ASSERT_EQ(ScanWith(kernel, sources[s], pattern, mode), expected)
              << ScanKernelName(kernel) << " pattern " << Hex(pattern) << " source "
              << Hex(sources[s]) << " mode " << mode;
        }
      }
    }
  }
}

struct AdversarialCase {
  const char* name;
  std::string source;
  std::string pattern;
};

std::string Repeat(const std::string& piece, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

// Runs of 81 of every length 1..130, each followed by `after`: runs that
// cross block edges at every parity.
std::string RunsOfEveryLength(const std::string& after) {
  std::string out;
  for (std::size_t length = 1; length <= 130; ++length) out += std::string(length, '\x81') + after;
  return out;
}

TEST(CharBoundary, AdversarialSourcesWithEveryKernel) {
  const AdversarialCase kCases[] = {
      {"40 after runs of 81 of every length", RunsOfEveryLength("\x40"), "\x40"},
      // a longer pattern after the runs: the lead run before a block of
      // candidates is counted back, across blocks with none
      {"abc after runs of 81 of every length", RunsOfEveryLength("abc"), "abc"},
      // matches that could overlap, across block edges: each begins after
      // the one before ends
      {"aaa over a run of a", std::string(300, 'a'), "aaa"},
      {"abab over abab", Repeat("ab", 150), "abab"},
      // runs of 81: the parity decides every hit
      {"81 alone in a run of 81", std::string(301, '\x81'), "\x81"},
      {"40 after odd and even runs of 81",
       Repeat(std::string(63, '\x81') + "\x40" + std::string(64, '\x81') + "\x40", 20), "\x40"},
      {"81 40 in runs of 81", Repeat(std::string(31, '\x81') + "\x40", 40), "\x81\x40"},
      {"5C after 95 at block edges", Repeat("\x95\x5C\x5C" + std::string(13, 'x'), 50), "\x5C"},
      // patterns that end in a lead byte: the count restarts after each match
      {"a 81 over a 81 61 81", Repeat("a\x81\x61\x81", 60), "a\x81"},
      {"A 81 folded over runs",
       Repeat("A\x81\x81\x81"
              "a\x81",
              50),
       "a\x81"},
      {"81 81 over 81 81 81 40", Repeat("\x81\x81\x81\x40", 70), "\x81\x81"},
      // every position a candidate that fails late: the scan hands over to
      // Two-Way and must go on finding every match after that
      {"long pattern past the verification budget", Repeat(std::string(100, 'a') + "b", 80),
       std::string(40, 'a') + "b" + std::string(40, 'a')},
      // mode 5 near misses: the folded search finds them, the verification not
      {"mode 5 near misses", Repeat("A\x82\x41 a\x82\x61 A\x82\x61 ", 40), "a\x82\x61"},
      {"mode 5 second bytes",
       Repeat("\x82\x41\x82\x61"
              "a\x82\x61",
              40),
       "a\x82\x61"},
      {"mode 5 after a lead run",
       Repeat("\x81\x81\x81"
              "a\x82\x61"
              "\x81"
              "A\x82\x61",
              40),
       "A\x82\x61"},
  };
  for (const AdversarialCase& row : kCases) {
    SCOPED_TRACE(row.name);
    const ExactCopy patternCopy(row.pattern);
    const MatchMode own = ClassifyPattern(patternCopy.data(), patternCopy.size(), 0);
    for (MatchMode mode = 0; mode <= 5; ++mode) {
      if (mode == 5 && own != 5) continue;  // mode 5 is only ever given with its pattern
      const std::vector<std::uint32_t> expected =
          model::AcceptedMatches(row.source, row.pattern, mode);
      for (ScanKernel kernel : AvailableKernels()) {
        EXPECT_EQ(ScanWith(kernel, row.source, row.pattern, mode), expected)
            << ScanKernelName(kernel) << " mode " << mode;
      }
    }
  }
}

// Long random decoy-rich sources, every kernel against the model, in every
// mode, with patterns cut from the source.
TEST(CharBoundary, RandomLongSourcesWithEveryKernel) {
  for (std::uint64_t seed = 1; seed <= 120; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    Rng rng(seed);
    const std::string source = RandomSjisText(rng, 500 + rng.Below(3500));
    std::string pattern = CutPattern(rng, source);
    if (pattern.size() > 12) pattern.resize(1 + rng.Below(12));
    for (MatchMode mode = 0; mode <= 5; ++mode) {
      const std::vector<std::uint32_t> expected = model::AcceptedMatches(source, pattern, mode);
      for (ScanKernel kernel : AvailableKernels()) {
        ASSERT_EQ(ScanWith(kernel, source, pattern, mode), expected)
            << ScanKernelName(kernel) << " mode " << mode << " pattern " << Hex(pattern);
      }
    }
  }
}

// Patterns of every width from 13 to 32 cut from the source, so that they
// match: the widest ones the block walk compares in one vector (16 bytes
// with SSE2, 32 with AVX2) and the ones just past the SSE2 width, which the
// per-hit path takes there.
TEST(CharBoundary, RandomWidePatternsWithEveryKernel) {
  for (std::uint64_t seed = 1; seed <= 80; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    Rng rng(seed);
    const std::string source = RandomSjisText(rng, 200 + rng.Below(1500));
    const auto width = static_cast<std::size_t>(13 + seed % 20);
    const std::string pattern = source.substr(rng.Below(source.size() - width), width);
    const ExactCopy patternCopy(pattern);
    const MatchMode own = ClassifyPattern(patternCopy.data(), patternCopy.size(), 0);
    for (MatchMode mode = 0; mode <= 5; ++mode) {
      if (mode == 5 && own != 5) continue;  // mode 5 is only ever given with its pattern
      const std::vector<std::uint32_t> expected = model::AcceptedMatches(source, pattern, mode);
      for (ScanKernel kernel : AvailableKernels()) {
        ASSERT_EQ(ScanWith(kernel, source, pattern, mode), expected)
            << ScanKernelName(kernel) << " mode " << mode << " pattern " << Hex(pattern);
      }
    }
  }
}

}  // namespace
