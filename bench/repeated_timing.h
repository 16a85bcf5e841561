// The timing rule of the benchmarks' own programs (qorsjis_jobs and
// qor_target_bench), the one every peer follows too: one warm-up run, then
// enough runs to fill about half a second (3 to 15), and their median.
#pragma once

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

namespace bench {

struct Timing {
  double seconds;  // the median of the timed runs
  int repetitions;
};

template <typename Run>
double SecondsOf(Run run) {
  auto start = std::chrono::steady_clock::now();
  run();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

template <typename Run>
Timing TimeRepeated(Run run) {
  double first = SecondsOf(run);
  int repetitions =
      first >= 1.0 ? 3
                   : std::clamp(static_cast<int>(std::ceil(0.5 / std::max(first, 1e-9))), 3, 15);
  std::vector<double> times;
  for (int i = 0; i < repetitions; ++i) times.push_back(SecondsOf(run));
  std::sort(times.begin(), times.end());
  double median = repetitions % 2 == 1
                      ? times[times.size() / 2]
                      : (times[times.size() / 2 - 1] + times[times.size() / 2]) / 2;
  return {median, repetitions};
}

}  // namespace bench
