#pragma once
// Wall-clock timing for the huge-tree benchmark: a call run a few times, its
// fastest and median run in milliseconds.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace tallyroot::bench {

struct Timed {
  double min_ms = 0;
  double median_ms = 0;
};

inline double ms_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Runs `before` (untimed) and then `fn` (timed) `reps` times.
template <class Before, class Fn>
Timed time_runs(int reps, Before&& before, Fn&& fn) {
  std::vector<double> runs;
  for (int i = 0; i < reps; ++i) {
    before();
    const auto start = std::chrono::steady_clock::now();
    fn();
    runs.push_back(ms_since(start));
  }
  std::sort(runs.begin(), runs.end());
  return {runs.front(), runs[runs.size() / 2]};
}

template <class Fn>
Timed time_runs(int reps, Fn&& fn) {
  return time_runs(reps, [] {}, fn);
}

inline double mib(std::size_t bytes) { return static_cast<double>(bytes) / (1024.0 * 1024.0); }

}  // namespace tallyroot::bench
