// Two-Way, the vector kernels' linear-time fallback, on its own.
#include <gtest/gtest.h>

#include <string>

#include "sjis/engine.h"
#include "sjis/two_way.h"
#include "tests/sjis/engine_test_support.h"

namespace {

// Two-Way on its own, against the byte-by-byte search: random patterns over
// two or three letters (periodic ones abound) in random text over the same.
TEST(TwoWay, RandomAgainstByteByByteSearch) {
  for (std::uint64_t seed = 1; seed <= 3000; ++seed) {
    Rng rng(seed);
    const char alphabet[] = "abA";
    const std::size_t letters = 2 + rng.Below(2);
    std::string pattern(1 + rng.Below(12), 'a');
    for (char& c : pattern) c = alphabet[rng.Below(letters)];
    std::string source(rng.Below(200), 'a');
    for (char& c : source) c = alphabet[rng.Below(letters)];
    for (bool folded : {false, true}) {
      const ExactCopy p(pattern);
      const ExactCopy s(source);
      const TwoWayPlan plan = PlanTwoWay(p.data(), p.size(), folded);
      ASSERT_EQ(FindTwoWay(plan, s.data(), s.size(), p.data(), p.size(), folded),
                NaiveFind(source, pattern, folded))
          << "seed " << seed << " folded " << folded << " pattern " << pattern << " source "
          << source;
    }
  }
}

}  // namespace
