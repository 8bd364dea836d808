#include "app/history_compare.hpp"

#include <algorithm>
#include <limits>

#include "removal.hpp"

namespace tallyroot {
namespace {

bool attached(const Tree& tree, NodeId id) {
  return tree.valid(id) && !tree.node(id).is_removed() && !below_removed(tree, id);
}

// A folder of either side: in the snapshot, in the tree, or both.
struct Entry {
  NodeId node = kNoNode;           // in the tree now, or kNoNode when gone
  std::int64_t folder = -1;        // in the snapshot, or -1 when it grew past the threshold
  std::uint32_t parent = 0;        // entry of the parent folder; the root's is itself
  std::uint64_t before = 0;
  std::uint64_t now = 0;
  std::uint64_t largest_gain = 0;  // of a child folder
  std::uint64_t largest_loss = 0;  // of a child folder

  // The change in size as its direction and its magnitude: sizes use all 64
  // bits, so their difference fits no signed 64-bit number.
  bool grew() const { return now > before; }
  bool shrank() const { return now < before; }
  std::uint64_t change() const { return now > before ? now - before : before - now; }
  ChangeStatus status() const {
    if (folder < 0) return ChangeStatus::past;
    if (node == kNoNode) return ChangeStatus::gone;
    return now > before ? ChangeStatus::grown : ChangeStatus::shrunk;
  }
};

std::vector<Entry> both_sides(const Tree& tree, const Baseline& baseline) {
  const Snapshot& snap = baseline.snapshot;
  std::vector<Entry> entries(snap.folders.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    Entry& e = entries[i];
    e.folder = static_cast<std::int64_t>(i);
    e.parent = snap.folders[i].parent;
    e.before = snap.folders[i].size;
    const NodeId node = baseline.matched[i];
    if (node != kNoNode && attached(tree, node)) {
      e.node = node;
      e.now = tree.node(node).size;
    }
  }
  // The tree's folders at or above the snapshot's threshold that it does not
  // hold, below a folder it does (or one of these). A name too long to be
  // kept says nothing, and neither does anything below it. Ids run in
  // pre-order, so one pass in memory order meets every folder after its
  // parent.
  constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();
  std::vector<std::uint32_t> entry_of(tree.size(), kNone);
  entry_of[0] = 0;
  for (NodeId id = 1; id < tree.size(); ++id) {
    const Node& n = tree.node(id);
    if (!n.is_folder() || n.is_removed() || n.size < snap.header.threshold) continue;
    if (tree.name(id).size() > kMaxSnapshotName) continue;
    const std::uint32_t parent = entry_of[n.parent];
    if (parent == kNone) continue;
    auto known = baseline.folder.find(id);
    if (known != baseline.folder.end()) {
      entry_of[id] = known->second;
      continue;
    }
    Entry e;
    e.node = id;
    e.parent = parent;
    e.now = n.size;
    entries.push_back(e);
    entry_of[id] = static_cast<std::uint32_t>(entries.size() - 1);
  }
  for (std::size_t i = 1; i < entries.size(); ++i) {
    const Entry& e = entries[i];
    Entry& parent = entries[e.parent];
    if (e.grew()) parent.largest_gain = std::max(parent.largest_gain, e.change());
    if (e.shrank()) parent.largest_loss = std::max(parent.largest_loss, e.change());
  }
  return entries;
}

bool listed(const std::vector<Entry>& entries, std::size_t i) {
  const Entry& e = entries[i];
  if (e.now == e.before) return false;
  const ChangeStatus status = e.status();
  if (status == ChangeStatus::past || status == ChangeStatus::gone) {
    return i == 0 || entries[e.parent].status() != status;
  }
  const std::uint64_t child = e.grew() ? e.largest_gain : e.largest_loss;
  const std::uint64_t m = e.change();
  return child < m && child < m - child;  // no child holds half of it or more
}

Change describe(const Tree& tree, const Baseline& baseline, const std::vector<Entry>& entries, std::size_t i) {
  auto name_of = [&](std::size_t k) -> std::string_view {
    const Entry& e = entries[k];
    if (k == 0) return tree.name(0);
    return e.folder >= 0 ? baseline.snapshot.name(static_cast<std::uint32_t>(e.folder)) : tree.name(e.node);
  };
  const Entry& e = entries[i];
  Change c;
  c.name = std::string(name_of(i));
  c.size = e.now;
  c.before = e.before;
  c.status = e.status();
  std::vector<std::size_t> chain;
  for (std::size_t k = i; k != 0; k = entries[k].parent) chain.push_back(k);
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    if (!c.path.empty()) c.path += '/';
    c.path += name_of(*it);
  }
  std::size_t k = i;
  while (k != 0 && entries[k].node == kNoNode) k = entries[k].parent;
  c.id = k == 0 ? 0 : entries[k].node;
  return c;
}

}  // namespace

void match_baseline(const Tree& tree, Baseline& baseline) {
  const Snapshot& snap = baseline.snapshot;
  const std::size_t n = snap.folders.size();
  baseline.matched.assign(n, kNoNode);
  baseline.folder.clear();
  if (n == 0 || tree.size() == 0) return;
  // The snapshot's child lists, laid out by parent, each sorted by name.
  std::vector<std::uint32_t> first(n + 1, 0);
  for (std::size_t i = 1; i < n; ++i) ++first[snap.folders[i].parent + 1];
  for (std::size_t i = 0; i < n; ++i) first[i + 1] += first[i];
  std::vector<std::uint32_t> kids(n - 1);
  {
    std::vector<std::uint32_t> fill(first.begin(), first.end() - 1);
    for (std::uint32_t i = 1; i < n; ++i) kids[fill[snap.folders[i].parent]++] = i;
  }
  const auto by_name = [&](std::uint32_t a, std::uint32_t b) { return snap.name(a) < snap.name(b); };
  for (std::size_t p = 0; p < n; ++p) {
    if (first[p + 1] - first[p] > 1) std::sort(kids.begin() + first[p], kids.begin() + first[p + 1], by_name);
  }
  const auto child_named = [&](std::uint32_t parent, std::string_view name) -> std::uint32_t {
    const auto begin = kids.begin() + first[parent], end = kids.begin() + first[parent + 1];
    const auto at = std::lower_bound(begin, end, name, [&](std::uint32_t k, std::string_view v) { return snap.name(k) < v; });
    return at != end && snap.name(*at) == name ? *at : 0;
  };

  // One pass over the tree in id order, which is a pre-order: a folder is
  // looked up once its parent has been found.
  constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();
  std::vector<std::uint32_t> record(tree.size(), kNone);
  record[0] = 0;
  baseline.matched[0] = 0;
  std::size_t found = 1;
  for (NodeId id = 1; id < tree.size() && found < n; ++id) {
    const Node& node = tree.node(id);
    if (!node.is_folder() || node.is_removed()) continue;
    const std::uint32_t parent = record[node.parent];
    if (parent == kNone) continue;
    if (first[parent] == first[parent + 1]) continue;
    const std::uint32_t hit = child_named(parent, tree.name(id));
    if (hit == 0 || baseline.matched[hit] != kNoNode) continue;
    record[id] = hit;
    baseline.matched[hit] = id;
    ++found;
  }
  baseline.folder.reserve(found);
  for (std::size_t i = 0; i < n; ++i) {
    if (baseline.matched[i] != kNoNode) baseline.folder[baseline.matched[i]] = static_cast<std::uint32_t>(i);
  }
}

std::vector<SizeThen> baseline_sizes(const Tree& tree, const Baseline& baseline, std::span<const NodeId> ids) {
  std::vector<SizeThen> out;
  out.reserve(ids.size());
  const std::uint64_t threshold = baseline.snapshot.header.threshold;
  // True when the folder `id`, which the snapshot does not hold, would be in
  // it had it been as large then as it is now: the snapshot holds its parent
  // (or its parent is such a folder too, which then was under the threshold,
  // and so was everything in it) and its name is short enough to be kept.
  const auto would_be_kept = [&](NodeId id) {
    for (NodeId at = id; at != 0; at = tree.node(at).parent) {
      const Node& n = tree.node(at);
      if (n.size < threshold || tree.name(at).size() > kMaxSnapshotName) return false;
      if (baseline.folder.count(n.parent)) return true;
    }
    return false;
  };
  for (NodeId id : ids) {
    SizeThen then;
    if (attached(tree, id) && tree.node(id).is_folder()) {
      auto hit = baseline.folder.find(id);
      if (hit != baseline.folder.end()) {
        then = {SizeThen::Kind::size, baseline.snapshot.folders[hit->second].size};
      } else if (id != 0 && would_be_kept(id)) {
        then.kind = SizeThen::Kind::past;
      }
    }
    out.push_back(then);
  }
  return out;
}

Growth growth_since(const Tree& tree, const Baseline& baseline, std::uint64_t limit) {
  Growth growth;
  if (baseline.snapshot.folders.empty() || tree.size() == 0) return growth;
  const std::vector<Entry> entries = both_sides(tree, baseline);
  std::vector<std::size_t> up, down;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (!listed(entries, i)) continue;
    (entries[i].grew() ? up : down).push_back(i);
  }
  auto pick = [&](std::vector<std::size_t>& which, std::vector<Change>& out) {
    auto larger = [&](std::size_t a, std::size_t b) {
      const std::uint64_t ma = entries[a].change(), mb = entries[b].change();
      return ma != mb ? ma > mb : a < b;
    };
    const std::size_t n = std::min<std::uint64_t>(which.size(), std::min(limit, kMaxGrowthItems));
    std::partial_sort(which.begin(), which.begin() + n, which.end(), larger);
    for (std::size_t k = 0; k < n; ++k) out.push_back(describe(tree, baseline, entries, which[k]));
  };
  pick(up, growth.grew);
  pick(down, growth.shrank);
  return growth;
}

}  // namespace tallyroot
