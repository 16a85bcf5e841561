// The Two-Way search over bytes compared exactly or folded. Folding maps both
// case forms of a letter to one canonical byte, so the search runs unchanged
// on the canonical bytes of pattern and text; every comparison goes through
// that map, and the factorisation is worked out on it too. Offsets are
// 32-bit; "none yet" in the suffix scans is kNone, one below 0.
#include "sjis/two_way.h"

namespace {

constexpr std::uint32_t kNone = 0xFFFFFFFFu;

struct ExactCanon {
  static constexpr std::uint8_t Of(std::uint8_t b) { return b; }
};

struct FoldedCanon {
  static constexpr std::uint8_t Of(std::uint8_t b) {
    return (b >= 0x61 && b <= 0x7A) ? static_cast<std::uint8_t>(b - 0x20) : b;
  }
};

// The start of the maximal suffix of the pattern under the byte order (or its
// reverse) and that suffix's period.
template <typename Canon>
std::uint32_t MaximalSuffix(const std::uint8_t* x, std::uint32_t m, bool reversed,
                            std::uint32_t* period) {
  std::uint32_t suffix = kNone;  // one before the suffix's start
  std::uint32_t j = 0;
  std::uint32_t k = 1;
  std::uint32_t p = 1;
  while (j + k < m) {
    const std::uint8_t a = Canon::Of(x[j + k]);
    const std::uint8_t b = Canon::Of(x[suffix + k]);  // suffix + k wraps to a valid index
    if (reversed ? b < a : a < b) {
      j += k;
      k = 1;
      p = j - suffix;
    } else if (a == b) {
      if (k != p) {
        ++k;
      } else {
        j += p;
        k = 1;
      }
    } else {
      suffix = j++;
      k = p = 1;
    }
  }
  *period = p;
  return suffix + 1;
}

template <typename Canon>
TwoWayPlan Plan(const std::uint8_t* pattern, std::uint32_t m) {
  std::uint32_t period = 0;
  std::uint32_t reversedPeriod = 0;
  const std::uint32_t forward = MaximalSuffix<Canon>(pattern, m, false, &period);
  const std::uint32_t backward = MaximalSuffix<Canon>(pattern, m, true, &reversedPeriod);
  TwoWayPlan plan;
  plan.split = forward;
  if (backward > forward) {
    plan.split = backward;
    period = reversedPeriod;
  }
  // Periodic when the left part recurs one period on.
  bool periodic = period <= m - plan.split && period < m;
  for (std::uint32_t i = 0; periodic && i < plan.split; ++i) {
    periodic = Canon::Of(pattern[i]) == Canon::Of(pattern[i + period]);
  }
  plan.periodic = periodic;
  if (!periodic) {
    const std::uint32_t right = m - plan.split;
    plan.period = (plan.split > right ? plan.split : right) + 1;
  } else {
    plan.period = period;
  }
  return plan;
}

template <typename Canon>
std::uint32_t Find(const TwoWayPlan& plan, const std::uint8_t* range, std::uint32_t n,
                   const std::uint8_t* pattern, std::uint32_t m) {
  if (n < m) return n;
  const std::uint32_t last = n - m;  // the last alignment that fits
  const std::uint32_t split = plan.split;
  std::uint32_t j = 0;
  // Periodic patterns remember how much of the left part the last shift kept.
  std::uint32_t memory = 0;
  for (;;) {
    std::uint32_t i = (plan.periodic && memory > split) ? memory : split;
    while (i < m && Canon::Of(pattern[i]) == Canon::Of(range[i + j])) ++i;
    std::uint32_t shift = 0;
    if (i < m) {
      shift = i - split + 1;
      memory = 0;
    } else {
      // The right part matched; compare the left part from right to left.
      const std::uint32_t floor = plan.periodic ? memory : 0;
      std::uint32_t left = split;
      while (left > floor && Canon::Of(pattern[left - 1]) == Canon::Of(range[left - 1 + j])) {
        --left;
      }
      if (left <= floor) return j;
      shift = plan.period;
      if (plan.periodic) memory = m - plan.period;
    }
    if (shift > last - j) return n;
    j += shift;
  }
}

}  // namespace

TwoWayPlan PlanTwoWay(const std::uint8_t* pattern, std::uint32_t m, bool folded) {
  return folded ? Plan<FoldedCanon>(pattern, m) : Plan<ExactCanon>(pattern, m);
}

std::uint32_t FindTwoWay(const TwoWayPlan& plan, const std::uint8_t* range, std::uint32_t n,
                         const std::uint8_t* pattern, std::uint32_t m, bool folded) {
  return folded ? Find<FoldedCanon>(plan, range, n, pattern, m)
                : Find<ExactCanon>(plan, range, n, pattern, m);
}
