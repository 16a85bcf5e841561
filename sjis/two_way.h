// The Two-Way string search (Crochemore and Perrin): the leftmost occurrence
// of a pattern in a range in time linear in the range and the pattern, with
// no table and nothing allocated. The vector kernels hand a search over to it
// once their candidate verification has cost more than a bounded multiple of
// the bytes passed, so that no pattern can make them quadratic (‹aaa…ab› over
// ‹aaa…›).
#pragma once

#include <cstdint>

// The linear-time fallback of the vector kernels: the
// pattern's critical factorisation, worked out only when a scan hands over.
struct TwoWayPlan {
  std::uint32_t split;   // the pattern splits into [0, split) and [split, m)
  std::uint32_t period;  // the period of the pattern, or the shift bound when not periodic
  bool periodic;         // the left part recurs one period on
};

// The critical factorisation of the m >= 1 byte pattern, its bytes compared
// exactly or with ASCII letters folded to one case.
TwoWayPlan PlanTwoWay(const std::uint8_t* pattern, std::uint32_t m, bool folded);

// The offset of the leftmost occurrence wholly inside the n bytes at range,
// or n: the answer of FindExact (FindFolded when folded).
std::uint32_t FindTwoWay(const TwoWayPlan& plan, const std::uint8_t* range, std::uint32_t n,
                         const std::uint8_t* pattern, std::uint32_t m, bool folded);
