#pragma once
// A trial of a narrower node, on a copy of a built tree's nodes (the tree
// itself is untouched): 24 bytes instead of 32, with a file's size and time
// in 32 bits each and the rare values that do not fit kept aside, sorted by
// id. A folder's 64-bit size moves to a per-folder array. The same passes run
// over both layouts, single-threaded, to show what the narrower fields cost
// or save: the sums by age over every file, the keys of the largest-files
// index, and walks up the parents, also with the files' parents derived from
// the order of the ids instead of kept.

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <utility>
#include <vector>

#include "splitmix.hpp"
#include "timing.hpp"
#include "tree.hpp"

namespace tallyroot::bench {

struct CompactNode {
  static constexpr std::uint32_t kWide = 0xFFFFFFFFu;
  std::uint32_t size = 0;      // a file's size, or kWide: see the wide sizes
  std::uint32_t modified = 0;  // seconds since 1970, or kWide: see the wide times
  NodeId parent = kNoNode;
  std::uint32_t name = 0;
  std::uint32_t folder = 0;    // as Node::folder
  std::uint8_t category = 0;
  std::uint8_t flags = 0;
  std::uint16_t spare = 0;
};
static_assert(sizeof(CompactNode) == 24);

class CompactNodes {
 public:
  explicit CompactNodes(const Tree& t) : nodes_(t.size()), folder_size_(t.folder_count()) {
    for (NodeId id = 0; id < t.size(); ++id) {
      const Node& n = t.node(id);
      CompactNode& c = nodes_[id];
      c.parent = n.parent, c.name = n.name_offset, c.folder = n.folder, c.category = n.category, c.flags = n.flags;
      if (n.is_folder()) {
        folder_size_[n.folder] = n.size;
      } else if (n.size >= CompactNode::kWide) {
        c.size = CompactNode::kWide;
        wide_size_.emplace_back(id, n.size);
      } else {
        c.size = static_cast<std::uint32_t>(n.size);
      }
      if (n.modified < 0 || n.modified >= CompactNode::kWide) {
        c.modified = CompactNode::kWide;
        wide_time_.emplace_back(id, n.modified);
      } else {
        c.modified = static_cast<std::uint32_t>(n.modified);
      }
    }
  }

  std::size_t bytes() const noexcept {
    return nodes_.size() * sizeof(CompactNode) + folder_size_.size() * sizeof(std::uint64_t) +
           (wide_size_.size() + wide_time_.size()) * sizeof(std::pair<NodeId, std::uint64_t>);
  }
  std::size_t wide_sizes() const noexcept { return wide_size_.size(); }
  std::size_t wide_times() const noexcept { return wide_time_.size(); }

  const CompactNode& operator[](NodeId id) const noexcept { return nodes_[id]; }
  std::uint64_t size(NodeId id) const noexcept {
    const CompactNode& c = nodes_[id];
    if (c.flags & kFolder) return folder_size_[c.folder];
    return c.size != CompactNode::kWide ? c.size : find(wide_size_, id);
  }
  std::int64_t modified(NodeId id) const noexcept {
    const CompactNode& c = nodes_[id];
    return c.modified != CompactNode::kWide ? c.modified : static_cast<std::int64_t>(find(wide_time_, id));
  }

 private:
  template <class V>
  static std::uint64_t find(const std::vector<std::pair<NodeId, V>>& side, NodeId id) noexcept {
    auto it = std::lower_bound(side.begin(), side.end(), id, [](const auto& e, NodeId v) { return e.first < v; });
    return static_cast<std::uint64_t>(it->second);
  }
  std::vector<CompactNode> nodes_;
  std::vector<std::uint64_t> folder_size_;
  std::vector<std::pair<NodeId, std::uint64_t>> wide_size_;
  std::vector<std::pair<NodeId, std::int64_t>> wide_time_;
};

// A file's parent without a field: ids are handed out in pre-order with a
// folder's files right after it, so a file's parent is the nearest folder
// before it. A bit per node marks the folders, a count per 512 nodes ranks
// them, and the folder's node id is kept per folder index.
class DerivedParents {
 public:
  explicit DerivedParents(const Tree& t) : bits_((t.size() + 63) / 64), ids_(t.folder_count()) {
    for (NodeId id = 0; id < t.size(); ++id) {
      if (!t.node(id).is_folder()) continue;
      bits_[id / 64] |= std::uint64_t{1} << (id % 64);
      ids_[t.node(id).folder] = id;
    }
    std::uint32_t seen = 0;
    for (std::size_t w = 0; w < bits_.size(); ++w) {
      if (w % 8 == 0) ranks_.push_back(seen);
      seen += static_cast<std::uint32_t>(std::popcount(bits_[w]));
    }
  }
  std::size_t bytes() const noexcept {
    return bits_.size() * 8 + ranks_.size() * 4 + ids_.size() * sizeof(NodeId);
  }
  // The nearest folder at or before `id`.
  NodeId folder_at_or_before(NodeId id) const noexcept {
    const std::size_t w = id / 64;
    std::uint32_t rank = ranks_[w / 8];
    for (std::size_t k = w / 8 * 8; k < w; ++k) rank += static_cast<std::uint32_t>(std::popcount(bits_[k]));
    const unsigned shift = 63 - id % 64;
    rank += static_cast<std::uint32_t>(std::popcount(bits_[w] << shift));
    return ids_[rank - 1];
  }

 private:
  std::vector<std::uint64_t> bits_;
  std::vector<std::uint32_t> ranks_;
  std::vector<NodeId> ids_;  // per folder index, in pre-order as the indexes are
};

inline void compact_node_trial(const Tree& t) {
  const CompactNodes c(t);
  const NodeId n = static_cast<NodeId>(t.size());
  const double per = 1e6 / static_cast<double>(n);
  std::printf("\nnarrower node, trial on a copy (24 B: sizes and times in 32 bits)\n");
  std::printf("  bytes: %.1f MiB = %.2f B/node, against %.2f B/node for the nodes now; %zu wide sizes, %zu wide times\n",
              mib(c.bytes()), static_cast<double>(c.bytes()) / n, static_cast<double>(sizeof(Node)), c.wide_sizes(),
              c.wide_times());
  constexpr std::int64_t kBounds[4] = {1'767'225'600, 1'735'689'600, 1'706'000'000, 1'612'000'000};
  std::uint64_t sink = 0;
  auto band = [&](std::int64_t m) { return m >= kBounds[0] ? 0 : m >= kBounds[1] ? 1 : m >= kBounds[2] ? 2 : m >= kBounds[3] ? 3 : 4; };
  const Timed ages_now = time_runs(3, [&] {
    std::uint64_t bytes[5] = {};
    for (NodeId id = 0; id < n; ++id) {
      const Node& x = t.node(id);
      if (!x.is_folder()) bytes[band(x.modified)] += x.size;
    }
    sink += bytes[0] + bytes[4];
  });
  const Timed ages_compact = time_runs(3, [&] {
    std::uint64_t bytes[5] = {};
    for (NodeId id = 0; id < n; ++id) {
      const CompactNode& x = c[id];
      if (!(x.flags & kFolder)) bytes[band(c.modified(id))] += c.size(id);
    }
    sink += bytes[0] + bytes[4];
  });
  const int bits = std::bit_width(n);
  std::vector<std::uint64_t> keys;
  keys.reserve(n);
  const Timed keys_now = time_runs(3, [&] {
    keys.clear();
    for (NodeId id = 0; id < n; ++id) {
      const Node& x = t.node(id);
      if (!x.is_folder() && x.size > 0 && !(x.flags & kLinked)) keys.push_back(x.size << bits | id);
    }
  });
  const Timed keys_compact = time_runs(3, [&] {
    keys.clear();
    for (NodeId id = 0; id < n; ++id) {
      const CompactNode& x = c[id];
      if (!(x.flags & (kFolder | kLinked)) && x.size > 0) keys.push_back(c.size(id) << bits | id);
    }
  });
  Rng rng{5};
  std::vector<NodeId> starts(1'000'000);
  for (NodeId& s : starts) s = static_cast<NodeId>(rng.below(n));
  const Timed up_now = time_runs(3, [&] {
    for (NodeId s : starts)
      for (NodeId at = s; at != kNoNode; at = t.node(at).parent) ++sink;
  });
  const Timed up_compact = time_runs(3, [&] {
    for (NodeId s : starts)
      for (NodeId at = s; at != kNoNode; at = c[at].parent) ++sink;
  });
  // The parent of every file derived, checked against the field, and the
  // same walks up with the files' parents derived.
  const DerivedParents derived(t);
  std::uint64_t wrong = 0;
  for (NodeId id = 1; id < n; ++id)
    if (!t.node(id).is_folder() && derived.folder_at_or_before(id) != t.node(id).parent) ++wrong;
  auto parent_of = [&](NodeId at) {
    const CompactNode& x = c[at];
    return (x.flags & kFolder) || at == 0 ? x.parent : derived.folder_at_or_before(at);
  };
  const Timed up_derived = time_runs(3, [&] {
    for (NodeId s : starts)
      for (NodeId at = s; at != kNoNode; at = parent_of(at)) ++sink;
  });
  const Timed parents_now = time_runs(3, [&] {
    for (NodeId s : starts) sink += t.node(s).parent;
  });
  const Timed parents_compact = time_runs(3, [&] {
    for (NodeId s : starts) sink += c[s].parent;
  });
  const Timed parents_derived = time_runs(3, [&] {
    for (NodeId s : starts) sink += parent_of(s);
  });
  std::printf("  derived file parents: %.1f MiB = %.2f B/node beside the nodes; %llu of %llu files disagree with "
              "the field\n",
              mib(derived.bytes()), static_cast<double>(derived.bytes()) / n, static_cast<unsigned long long>(wrong),
              static_cast<unsigned long long>(n - t.folder_count()));
  std::printf("  %-40s %12s %12s %12s  (ms, fastest of 3; one thread)\n", "", "32 B node", "24 B node",
              "derived");
  std::printf("  %-40s %12.1f %12.1f %12.1f\n", "parents of 1,000,000 random nodes", parents_now.min_ms,
              parents_compact.min_ms, parents_derived.min_ms);
  std::printf("  %-40s %12.1f %12.1f %12.1f\n", "walks to the root from 1,000,000 nodes", up_now.min_ms,
              up_compact.min_ms, up_derived.min_ms);
  std::printf("  %-40s %12.1f %12.1f  %.2f / %.2f ns/node\n", "bytes by age over every file", ages_now.min_ms,
              ages_compact.min_ms, ages_now.min_ms * per, ages_compact.min_ms * per);
  std::printf("  %-40s %12.1f %12.1f  %.2f / %.2f ns/node\n", "largest-files index keys", keys_now.min_ms,
              keys_compact.min_ms, keys_now.min_ms * per, keys_compact.min_ms * per);
  if (sink == 0) std::printf("  (nothing summed)\n");
}

}  // namespace tallyroot::bench
