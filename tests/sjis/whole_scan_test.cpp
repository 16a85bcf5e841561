// Whole scans with every kernel (the scalar twin also on the block paths)
// against the character model, one suite for the walks that give matches
// one by one or block by block and one for the counts and skips that pass
// over them: every byte string up to length 6 over one byte of each class
// with every pattern shape up to three bytes over the same, adversarial
// sources, long random sources, and patterns of every walk width; and the
// candidate blocks every kernel's walk and per-hit search stand on, the
// scalar twin's among them, against a plain scan.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "reference/reference_model.h"
#include "sjis/engine.h"
#include "sjis/kernels/kernel_table.h"
#include "tests/sjis/engine_test_support.h"

namespace {

// Lead (also trail), ASCII trail letter, trail that is never a lead, neither.
const char kClassBytes[] = {'\x81', 'a', '\xA1', ','};

// Sentinels that show a failed check as an extra match.
constexpr std::uint32_t kNotFinished = 0xFFFFFFFFu;
constexpr std::uint32_t kAheadDiffers = 0xFFFFFFF9u;
constexpr std::uint32_t kBlocksDiffer = 0xFFFFFFFAu;
constexpr std::uint32_t kReachDiffers = 0xFFFFFFF8u;

// The accepted matches of a whole scan by NextAcceptedMatch, with the checks
// that the scan stays finished, that AcceptedMatchAhead does not move it,
// and that NextAcceptedBlock, taken in turns with NextAcceptedMatch, gives
// the same matches in masks of at least one bit.
std::vector<std::uint32_t> WalkWithReach(const KernelRun& run, const std::string& source,
                                         const std::string& pattern, MatchMode mode,
                                         ScanReach reach) {
  const KernelRunScope scope(run);
  const ExactCopy sourceCopy(source);
  const ExactCopy patternCopy(pattern);
  const std::uint32_t length = sourceCopy.size();
  std::vector<std::uint32_t> matches;
  bool staysFinished = false;
  if (!ScanAll(sourceCopy.data(), length, patternCopy.data(), patternCopy.size(), mode, &matches,
               &staysFinished, reach) ||
      !staysFinished) {
    matches.push_back(kNotFinished);
  }
  const std::vector<std::uint32_t> accepted = matches;
  MatchCursor cursor;
  if (OpenMatchCursor(&cursor, sourceCopy.data(), length, patternCopy.data(), patternCopy.size(),
                      mode, reach)) {
    const bool ahead = AcceptedMatchAhead(&cursor) == !accepted.empty() &&
                       AcceptedMatchAhead(&cursor) == !accepted.empty();
    std::vector<std::uint32_t> seen;
    std::uint32_t match = 0;
    while (NextAcceptedMatch(&cursor, &match)) seen.push_back(match);
    if (!ahead || seen != accepted) matches.push_back(kAheadDiffers);
    CloseMatchCursor(&cursor);
  }
  if (OpenMatchCursor(&cursor, sourceCopy.data(), length, patternCopy.data(), patternCopy.size(),
                      mode, reach)) {
    std::vector<std::uint32_t> seen;
    for (bool blocks = true;; blocks = !blocks) {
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
      matches.push_back(kBlocksDiffer);
    }
    CloseMatchCursor(&cursor);
  }
  return matches;
}

// What the counts and skips get wrong against the accepted matches, or ""
// when nothing: CountRemainingMatches from the start and from just past the
// first match, SkipAcceptedMatches and SkipToNextMatch over the first k and
// the scan after them, and each of these after AcceptedMatchAhead has
// looked.
std::string CountFaults(const KernelRun& run, const std::string& source, const std::string& pattern,
                        MatchMode mode, ScanReach reach,
                        const std::vector<std::uint32_t>& accepted) {
  const KernelRunScope scope(run);
  const ExactCopy sourceCopy(source);
  const ExactCopy patternCopy(pattern);
  const std::uint32_t length = sourceCopy.size();
  const std::size_t total = accepted.size();
  std::string faults;
  const auto open = [&](MatchCursor* cursor) {
    return OpenMatchCursor(cursor, sourceCopy.data(), length, patternCopy.data(),
                           patternCopy.size(), mode, reach);
  };
  for (std::size_t taken : {std::size_t{0}, std::size_t{1}}) {
    for (bool looked : {false, true}) {
      if (looked && taken != 0) continue;
      MatchCursor cursor;
      if (!open(&cursor)) return "not opened";
      if (looked) AcceptedMatchAhead(&cursor);
      std::uint32_t match = 0;
      std::size_t before = 0;
      while (before < taken && NextAcceptedMatch(&cursor, &match)) ++before;
      if (before + CountRemainingMatches(&cursor) != total || NextAcceptedMatch(&cursor, &match)) {
        faults += " count after " + std::to_string(taken) + (looked ? " looked" : "");
      }
      CloseMatchCursor(&cursor);
    }
  }
  for (std::size_t k : {std::size_t{1}, std::size_t{2}, total / 2, total, total + 3}) {
    for (bool looked : {false, true}) {
      MatchCursor cursor;
      if (k == 0 || (looked && k != 2) || !open(&cursor)) continue;
      if (looked) AcceptedMatchAhead(&cursor);
      std::uint32_t last = 0xFFFFFFFFu;
      const std::size_t skipped =
          SkipAcceptedMatches(&cursor, static_cast<std::uint32_t>(k), &last);
      std::uint32_t next = 0;
      const bool more = NextAcceptedMatch(&cursor, &next);
      const std::size_t rest = CountRemainingMatches(&cursor);
      const std::size_t expectedSkipped = k < total ? k : total;
      if (skipped != expectedSkipped || (skipped != 0 && last != accepted[skipped - 1]) ||
          more != (skipped < total) || (more && next != accepted[skipped]) ||
          skipped + (more ? 1 : 0) + rest != total) {
        faults += " skip " + std::to_string(k) + (looked ? " looked" : "");
      }
      CloseMatchCursor(&cursor);
    }
  }
  for (std::size_t k :
       {std::size_t{0}, std::size_t{1}, std::size_t{2}, total / 2, total, total + 3}) {
    MatchCursor cursor;
    if (!open(&cursor)) continue;
    std::uint32_t last = 0xFFFFFFFFu;
    std::uint32_t nextMatch = 0xFFFFFFFFu;
    const std::size_t skipped =
        SkipToNextMatch(&cursor, static_cast<std::uint32_t>(k), &last, &nextMatch);
    const std::size_t expectedSkipped = k < total ? k : total;
    bool right = skipped == expectedSkipped && (skipped == 0 || last == accepted[skipped - 1]);
    if (right && skipped == k) {
      right = nextMatch == (k < total ? accepted[k] : length);
      std::uint32_t after = 0;
      const bool more = NextAcceptedMatch(&cursor, &after);
      right = right && more == (k + 1 < total) && (!more || after == accepted[k + 1]);
    }
    if (!right) faults += " skip to next " + std::to_string(k);
    CloseMatchCursor(&cursor);
  }
  return faults;
}

// The reaches a source takes other paths for: past the short path's own
// length, a scan meant to stop early may.
std::vector<ScanReach> ReachesOf(const std::string& source) {
  if (source.size() <= kShortSourceLength) return {ScanReach::kWholeSource};
  return {ScanReach::kWholeSource, ScanReach::kFewMatches, ScanReach::kFirstMatch};
}

// The walk's matches from cursors opened for every reach (a difference from
// the whole scan shows as a sentinel match).
std::vector<std::uint32_t> WalkWith(const KernelRun& run, const std::string& source,
                                    const std::string& pattern, MatchMode mode) {
  std::vector<std::uint32_t> matches =
      WalkWithReach(run, source, pattern, mode, ScanReach::kWholeSource);
  for (ScanReach reach : ReachesOf(source)) {
    if (reach != ScanReach::kWholeSource &&
        WalkWithReach(run, source, pattern, mode, reach) != matches) {
      matches.push_back(kReachDiffers);
    }
  }
  return matches;
}

// CountFaults from cursors opened for every reach.
std::string CountFaultsWith(const KernelRun& run, const std::string& source,
                            const std::string& pattern, MatchMode mode,
                            const std::vector<std::uint32_t>& accepted) {
  std::string faults;
  for (ScanReach reach : ReachesOf(source)) {
    faults += CountFaults(run, source, pattern, mode, reach, accepted);
  }
  return faults;
}

// Calls check(source, pattern, mode, expected) for every source up to length
// 6 and every pattern up to length 3 over the class bytes (which give every
// mode: {2C} 0, {81} and {A1} 1, {2C 61} 2, {61} 3, {61 2C} 4, {61 81 61} 5),
// in the pattern's own mode and, for the modes with a boundary, in mode 1
// and mode 3 as well.
template <typename Check>
void ForEveryShortScan(Check check) {
  const std::string bytes(kClassBytes, sizeof kClassBytes);
  const std::vector<std::string> sources = AllStrings(6, bytes);
  const std::vector<std::string> patterns = AllStrings(3, bytes);
  for (std::size_t p = 1; p < patterns.size(); ++p) {
    const std::string& pattern = patterns[p];
    const ExactCopy patternCopy(pattern);
    const MatchMode own = ClassifyPattern(patternCopy.data(), patternCopy.size(), 0);
    for (MatchMode mode : {own, MatchMode{1}, MatchMode{3}}) {
      for (std::size_t s = 1; s < sources.size(); ++s) {
        if (!check(sources[s], pattern, mode, model::AcceptedMatches(sources[s], pattern, mode)))
          return;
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

// Runs of 81 of every length 120..200, each after 70 spaces and followed
// by `after`.
std::string LongRunsBetweenSpaces(const std::string& after) {
  std::string out;
  for (std::size_t length = 120; length <= 200; ++length) {
    out += std::string(70, ' ') + std::string(length, '\x81') + after;
  }
  return out;
}

// About 5000 bytes with the word, its decoys (after a lead byte, the other
// case of a pair's letter, one byte off before the end) and the word in
// other cases in every block, 9000 bytes without a candidate, and 5000
// bytes as the first. The word begins and ends with an ASCII letter.
std::string DenseAroundSparse(const std::string& word) {
  std::string upper = word;
  upper.front() = static_cast<char>(upper.front() & ~0x20);
  upper.back() = static_cast<char>(upper.back() & ~0x20);
  std::string otherPair = word;
  for (char& c : otherPair) {
    if (c == '\x54') c = '\x74';
  }
  std::string lateMiss = word;
  lateMiss[lateMiss.size() - 2] = '#';
  const std::string piece =
      word + ",\x81" + word + "\x82\xA0" + upper + "\x81\x81" + otherPair + ";" + lateMiss;
  const std::string dense = Repeat(piece, 5000 / piece.size());
  return dense + Repeat("xyz,\x82\xA0", 1500) + dense;
}

// Runs of 81 across block edges at every parity, matches that could overlap,
// patterns ending in a lead byte, a scan that hands over to Two-Way, and
// mode 5 near misses.
std::vector<AdversarialCase> AdversarialCases() {
  return {
      {"40 after runs of 81 of every length", RunsOfEveryLength("\x40"), "\x40"},
      // a longer pattern after the runs: the lead run before a block of
      // candidates is counted back, across blocks with none
      {"abc after runs of 81 of every length", RunsOfEveryLength("abc"), "abc"},
      // runs longer than two blocks alone before a block of candidates: the
      // run is counted back past a whole block of lead bytes
      {"abc after long runs of 81 between spaces", LongRunsBetweenSpaces("abc"), "abc"},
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
      // candidates in most blocks for stretches of thousands of bytes, with
      // decoys (a letter after a lead byte, the other case of a pair's
      // letter), a stretch without any between: the count's dense
      // stretches, their start and their end
      {"dense candidates around a sparse stretch",
       DenseAroundSparse("a\x83\x54\x83\x43"
                         "b"),
       "a\x83\x54\x83\x43"
       "b"},
      {"dense candidates of the longest pattern compared densely",
       DenseAroundSparse("ab\x83\x54"
                         "cd\x83\x43"
                         "ef"),
       "ab\x83\x54"
       "cd\x83\x43"
       "ef"},
      {"dense candidates of a pattern one byte longer",
       DenseAroundSparse("ab\x83\x54"
                         "cd\x83\x43"
                         "efg"),
       "ab\x83\x54"
       "cd\x83\x43"
       "efg"},
      // matches back to back across block edges, dense from the second
      // stretch on: a skip that stops inside a dense stretch leaves the scan
      // right after the block, where the next match may already have begun
      {"mode 5 matches back to back",
       Repeat("a\x83\x54\x83\x43"
              "b",
              1500),
       "a\x83\x54\x83\x43"
       "b"},
      {"mode 5 after a lead run",
       Repeat("\x81\x81\x81"
              "a\x82\x61"
              "\x81"
              "A\x82\x61",
              40),
       "A\x82\x61"},
  };
}

// Calls check(source, pattern, mode, expected) for each adversarial case in
// every mode it can be given in.
template <typename Check>
void ForEveryAdversarialScan(Check check) {
  for (const AdversarialCase& row : AdversarialCases()) {
    SCOPED_TRACE(row.name);
    const ExactCopy patternCopy(row.pattern);
    const MatchMode own = ClassifyPattern(patternCopy.data(), patternCopy.size(), 0);
    for (MatchMode mode = 0; mode <= 5; ++mode) {
      if (mode == 5 && own != 5) continue;  // mode 5 is only ever given with its pattern
      check(row.source, row.pattern, mode, model::AcceptedMatches(row.source, row.pattern, mode));
    }
  }
}

// Calls check for long random decoy-rich sources in every mode, with patterns
// of up to 12 bytes cut from the source.
template <typename Check>
void ForEveryRandomLongScan(Check check) {
  for (std::uint64_t seed = 1; seed <= 120; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    Rng rng(seed);
    const std::string source = RandomSjisText(rng, 500 + rng.Below(3500));
    std::string pattern = CutPattern(rng, source);
    if (pattern.size() > 12) pattern.resize(1 + rng.Below(12));
    for (MatchMode mode = 0; mode <= 5; ++mode) {
      if (!check(source, pattern, mode, model::AcceptedMatches(source, pattern, mode))) return;
    }
  }
}

// Calls check for patterns of every width from 13 to 32 cut from the source,
// so that they match: the widest ones the block walk compares in one vector
// (16 bytes with SSE2, 32 with AVX2) and the ones just past the SSE2 width,
// which the per-hit path takes there.
template <typename Check>
void ForEveryWidePatternScan(Check check) {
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
      if (!check(source, pattern, mode, model::AcceptedMatches(source, pattern, mode))) return;
    }
  }
}

// The walk with every kernel run against the model; false after a failure.
bool WalksMatchTheModel(const std::string& source, const std::string& pattern, MatchMode mode,
                        const std::vector<std::uint32_t>& expected) {
  bool right = true;
  for (const KernelRun& run : KernelRuns()) {
    const std::vector<std::uint32_t> walked = WalkWith(run, source, pattern, mode);
    EXPECT_EQ(walked, expected) << KernelRunName(run) << " pattern " << Hex(pattern) << " source "
                                << Hex(source) << " mode " << mode;
    right = right && !(walked != expected);
  }
  return right;
}

// The counts and skips with every kernel run against the model.
bool CountsMatchTheModel(const std::string& source, const std::string& pattern, MatchMode mode,
                         const std::vector<std::uint32_t>& expected) {
  bool right = true;
  for (const KernelRun& run : KernelRuns()) {
    const std::string faults = CountFaultsWith(run, source, pattern, mode, expected);
    EXPECT_EQ(faults, "") << KernelRunName(run) << " pattern " << Hex(pattern) << " source "
                          << Hex(source) << " mode " << mode;
    right = right && !(!faults.empty());
  }
  return right;
}

// The first block of from, from + kCandidateBlock, ... holding a position h
// up to n - m whose bytes under the pattern's first and last byte match
// (letters in either case when folded), with its mask; n when none does.
std::uint32_t PlainCandidateBlock(const std::string& source, const std::string& pattern,
                                  bool folded, std::uint32_t from, CandidateMask* mask) {
  const auto same = [folded](char a, char b) {
    const auto x = static_cast<std::uint8_t>(a);
    const auto y = static_cast<std::uint8_t>(b);
    return folded ? NaiveFold(x) == NaiveFold(y) : x == y;
  };
  const auto n = static_cast<std::uint32_t>(source.size());
  const auto m = static_cast<std::uint32_t>(pattern.size());
  for (std::uint32_t base = from; base <= n - m; base += kCandidateBlock) {
    CandidateMask found = 0;
    for (std::uint32_t i = 0; i < kCandidateBlock && base + i <= n - m; ++i) {
      if (same(source[base + i], pattern[0]) && same(source[base + i + m - 1], pattern[m - 1])) {
        found |= CandidateMask{1} << i;
      }
    }
    if (found != 0) {
      *mask = found;
      return base;
    }
  }
  return n;
}

// Every kernel's candidate blocks, the scalar twin's included (no cursor
// path asks the twin for them past one byte), from every start of random
// decoy-rich sources of up to 300 bytes, with patterns of one to four bytes
// cut from them, exact and folded: the full blocks, the tails that fill a
// vector and the ones read through a copy.
TEST(CandidateBlocks, EveryKernelAgainstAPlainScan) {
  for (std::uint64_t seed = 1; seed <= 40; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    Rng rng(seed);
    const std::string source = RandomSjisText(rng, 1 + rng.Below(300));
    std::string pattern = CutPattern(rng, source);
    pattern.resize(std::min<std::size_t>(pattern.size(), 1 + rng.Below(4)));
    const ExactCopy sourceCopy(source);
    const ExactCopy patternCopy(pattern);
    const std::uint32_t n = sourceCopy.size();
    const std::uint32_t m = patternCopy.size();
    for (ScanKernel kernel : AvailableKernels()) {
      const KernelScope scope(kernel);
      for (bool folded : {false, true}) {
        PreparedSearch search;
        PrepareSearch(&search, patternCopy.data(), m, folded);
        for (std::uint32_t from = 0; from <= n - m; ++from) {
          CandidateMask expectedMask = 0;
          CandidateMask mask = 0;
          const std::uint32_t expected =
              PlainCandidateBlock(source, pattern, folded, from, &expectedMask);
          const std::uint32_t base =
              search.kernels->nextCandidateBlock(&search, sourceCopy.data(), n, from, &mask);
          ASSERT_EQ(base, expected) << ScanKernelName(kernel) << " pattern " << Hex(pattern)
                                    << " folded " << folded << " from " << from;
          if (base != n) {
            ASSERT_EQ(mask, expectedMask) << ScanKernelName(kernel) << " pattern " << Hex(pattern)
                                          << " folded " << folded << " from " << from;
          }
        }
      }
    }
  }
}

TEST(BlockWalk, ExhaustiveScansAgainstTheModel) {
  ForEveryShortScan(WalksMatchTheModel);
}

TEST(BlockWalk, AdversarialSourcesWithEveryKernel) {
  ForEveryAdversarialScan(WalksMatchTheModel);
}

TEST(BlockWalk, RandomLongSourcesWithEveryKernel) {
  ForEveryRandomLongScan(WalksMatchTheModel);
}

TEST(BlockWalk, RandomWidePatternsWithEveryKernel) {
  ForEveryWidePatternScan(WalksMatchTheModel);
}

TEST(BlockCount, ExhaustiveCountsAgainstTheModel) {
  ForEveryShortScan(CountsMatchTheModel);
}

TEST(BlockCount, AdversarialSourcesWithEveryKernel) {
  ForEveryAdversarialScan(CountsMatchTheModel);
}

TEST(BlockCount, RandomLongSourcesWithEveryKernel) {
  ForEveryRandomLongScan(CountsMatchTheModel);
}

TEST(BlockCount, RandomWidePatternsWithEveryKernel) {
  ForEveryWidePatternScan(CountsMatchTheModel);
}

}  // namespace
