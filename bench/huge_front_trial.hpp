/*
 * Sizes the coding over the whole tree first, then times it on a few folders. A parallel reduction
 * walks the node ids, each range filling its own FrontTotals, and add merges them, so no counter
 * is shared between threads. The timing then takes one place after another, codes that folder's
 * sorted names and sums name lengths so that the loops have a result the compiler must keep. Names
 * are held as views, so the tree must outlive the vectors. The returned totals can be handed to
 * print_levers for its front-coding row.
 */
#pragma once
// The trial of front-coded names (front_coding.hpp) on a built tree's names:
// what every folder's names would take sorted and front-coded in blocks of
// 8, 16 and 32, how much of their bytes neighbours share, and what reading a
// name back costs, against reading it from the tree.

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/parallel_reduce.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "front_coding.hpp"
#include "huge_queries.hpp"
#include "splitmix.hpp"
#include "timing.hpp"
#include "tree.hpp"

namespace tallyroot::bench {

struct FrontTotals {
  std::uint64_t names = 0;
  std::uint64_t raw = 0;             // the names' bytes
  std::uint64_t shared_listed = 0;   // bytes shared with the name before, in the tree's order
  std::uint64_t shared_sorted = 0;   // the same in byte order
  // Indexed like kBlocks in front_coding_trial, so coded[1] is the figure for blocks of 16 that
  // print_levers reads.
  std::uint64_t coded[3] = {};       // blocks of 8, 16, 32, offsets included
  void add(const FrontTotals& o) {
    names += o.names, raw += o.raw, shared_listed += o.shared_listed, shared_sorted += o.shared_sorted;
    for (int i = 0; i < 3; ++i) coded[i] += o.coded[i];
  }
};

inline std::vector<std::string_view> sorted_names(const Tree& t, NodeId folder) {
  std::vector<std::string_view> names;
  for (NodeId c : t.children(folder)) names.push_back(t.name(c));
  std::sort(names.begin(), names.end());
  return names;
}

// Prints the trial and returns its totals.
inline FrontTotals front_coding_trial(const Tree& t, const std::vector<Place>& places) {
  constexpr std::uint32_t kBlocks[3] = {8, 16, 32};
  auto start = std::chrono::steady_clock::now();
  // A folder is counted by the range that holds its own id, wherever its children's ids lie, so no
  // name is counted twice. The sums are integers, so the way the ids are split does not change
  // them.
  const FrontTotals sum = tbb::parallel_reduce(
      tbb::blocked_range<NodeId>(0, static_cast<NodeId>(t.size()), 1 << 16), FrontTotals{},
      [&](const tbb::blocked_range<NodeId>& r, FrontTotals acc) {
        std::vector<std::string_view> names;
        for (NodeId id = r.begin(); id != r.end(); ++id) {
          if (!t.node(id).is_folder()) continue;
          names.clear();
          // Empty at the start of each folder, so the first name shares nothing and no prefix is
          // counted across two folders.
          std::string_view prev;
          for (NodeId c : t.children(id)) {
            const std::string_view n = t.name(c);
            acc.shared_listed += shared_prefix(prev, n);
            prev = n;
            names.push_back(n);
            acc.raw += n.size();
          }
          acc.names += names.size();
          // shared_listed has to be summed before this, since the sort loses the tree's order.
          std::sort(names.begin(), names.end());
          for (std::size_t i = 1; i < names.size(); ++i) acc.shared_sorted += shared_prefix(names[i - 1], names[i]);
          for (int b = 0; b < 3; ++b) acc.coded[b] += front_coded_bytes(names, kBlocks[b]);
        }
        return acc;
      },
      [](FrontTotals a, const FrontTotals& b) {
        a.add(b);
        return a;
      });
  const double trial_ms = ms_since(start);
  const double n = static_cast<double>(t.size());
  std::printf("\nfront-coded names, trial beside the tree (%.1f s to measure)\n", trial_ms / 1000);
  std::printf("  names %llu, bytes %.1f MiB (%.2f B/node); shared with the name before: %.1f %% in the kept "
              "order, %.1f %% sorted by bytes\n",
              static_cast<unsigned long long>(sum.names), mib(sum.raw), sum.raw / n,
              100.0 * sum.shared_listed / sum.raw, 100.0 * sum.shared_sorted / sum.raw);
  for (int b = 0; b < 3; ++b)
    std::printf("  blocks of %2u: %.1f MiB = %.2f B/node (%.1f %% of the bytes), block offsets included\n",
                kBlocks[b], mib(sum.coded[b]), sum.coded[b] / n, 100.0 * sum.coded[b] / sum.raw);

  // Reading names back: a whole list in order, and names picked at random.
  std::printf("  reading back, blocks of 16 (ns per name):   %-10s %12s %12s %12s\n", "", "tree", "coded all",
              "coded random");
  for (const Place& p : places) {
    const std::vector<std::string_view> sorted = sorted_names(t, p.id);
    // An empty folder would make the division for reps divide by zero.
    if (sorted.empty()) continue;
    const FrontCoded coded(sorted, 16);
    std::size_t raw = 0;
    for (std::string_view s : sorted) raw += s.size();
    const auto kids = t.children(p.id);
    std::size_t sink = 0;
    // Aims at two million names a run: 8 names give 250,000 rounds, 100,000 names give 20, and a
    // list over two million is read once.
    const int reps = static_cast<int>(std::max<std::size_t>(1, 2'000'000 / sorted.size()));
    const Timed tree_all = time_runs(5, [&] {
      for (int r = 0; r < reps; ++r)
        for (NodeId c : kids) sink += t.name(c).size();
    });
    const Timed coded_all = time_runs(5, [&] {
      for (int r = 0; r < reps; ++r) coded.each([&](std::string_view s) { sink += s.size(); });
    });
    Rng rng{3};
    std::vector<std::uint32_t> picks(200'000);
    for (auto& i : picks) i = static_cast<std::uint32_t>(rng.below(coded.size()));
    std::string out;
    const Timed coded_random = time_runs(5, [&] {
      for (std::uint32_t i : picks) {
        coded.get(i, out);
        sink += out.size();
      }
    });
    // Turns milliseconds per run into nanoseconds per name: with 8 names and 250,000 rounds it is
    // 1e6 / 2,000,000 = 0.5, so a 10 ms run means 5 ns.
    const double per = 1e6 / (static_cast<double>(reps) * static_cast<double>(sorted.size()));
    std::printf("    %-7s %7zu names, %7zu -> %7zu B        %12.2f %12.2f %12.2f%s\n", p.label.c_str(),
                sorted.size(), raw, coded.bytes(),
                tree_all.min_ms * per, coded_all.min_ms * per, coded_random.min_ms * 1e6 / picks.size(),
                sink == 0 ? " " : "");
  }
  return sum;
}

}  // namespace tallyroot::bench
