#pragma once
// What each way of shrinking the tree would save on the tree just built,
// counted from the tree itself: one row per lever, in the order they would be
// built, with the bytes per node the tree would take after it and every lever
// before it. Nothing here changes the tree.

#include <cstdint>
#include <cstdio>
#include <vector>

#include "huge_front_trial.hpp"
#include "huge_records.hpp"
#include "saturating.hpp"
#include "timing.hpp"
#include "tree.hpp"

namespace tallyroot::bench {

inline void print_levers(const Tree& t, const HugeStats&, std::size_t measured, const FrontTotals* front) {
  const std::uint64_t n = t.size(), folders = t.folder_count();
  std::uint64_t wide_sizes = 0, wide_times = 0, wide_lists = 0, pool16 = 0, saturated = 0;
  for (NodeId id = 0; id < n; ++id) {
    const Node& x = t.node(id);
    const std::int64_t m = t.modified(id);
    if (m < 0 || m >= 0xFFFFFFFFll) ++wide_times;
    if (!x.is_folder()) {
      if (x.size >= 0xFFFFFFFFull) ++wide_sizes;
      continue;
    }
    if (x.size == kSaturated) ++saturated;
    const std::uint32_t kids = t.child_count(id);
    if (kids > 0xFFFF) ++wide_lists;
    pool16 += (kids > 0xFFFF ? 4 : 2) * std::uint64_t{kids};
  }
  constexpr std::uint64_t kSide = sizeof(std::pair<NodeId, std::uint64_t>);
  struct Lever {
    const char* name;
    double saved;
  };
  std::vector<Lever> levers = {
      {"1 names in one array, 4 B start (built)", 0.0},
      {"2 node 32 -> 24 B (u32 size, time)",
       8.0 * n - 8.0 * folders - static_cast<double>(kSide * (wide_sizes + wide_times))},
      {"3 FolderData 72 -> 56 B", 16.0 * folders - static_cast<double>(kSide * saturated)},
      {"4 child lists as u16 local indexes", 4.0 * (n - 1) - static_cast<double>(pool16) - 4.0 * (folders - 1)},
  };
  if (front) levers.push_back({"5 front-coded names, blocks of 16", static_cast<double>(front->raw) - front->coded[1]});
  // A bit per node, a 32-bit rank per 512 nodes, and per folder its own
  // parent and its node id (see compact_node_trial.hpp).
  levers.push_back({"6 file parents from the id order", 4.0 * n - 8.0 * folders - n / 8.0 - n / 128.0});
  std::printf("\nlevers, counted on this tree (%llu wide sizes, %llu wide times, %llu lists over 65535, %llu "
              "saturated folders)\n",
              static_cast<unsigned long long>(wide_sizes), static_cast<unsigned long long>(wide_times),
              static_cast<unsigned long long>(wide_lists), static_cast<unsigned long long>(saturated));
  double left = static_cast<double>(measured);
  std::printf("  %-40s %10s %8s %12s\n", "", "saves MiB", "B/node", "then B/node");
  std::printf("  %-40s %10s %8s %12.2f\n", "now (heap in use)", "", "", left / n);
  for (const Lever& l : levers) {
    left -= l.saved;
    std::printf("  %-40s %10.1f %8.2f %12.2f\n", l.name, l.saved / (1024.0 * 1024.0), l.saved / n, left / n);
  }
  if (!front) std::printf("  (lever 5 needs the front-coding trial)\n");
}

}  // namespace tallyroot::bench
