#include "history_compare.hpp"

#include <algorithm>

#include "removal.hpp"

namespace tallyroot {
namespace {

bool attached(const Tree& tree, NodeId id) {
  return tree.valid(id) && !tree.node(id).is_removed() && !below_removed(tree, id);
}

// A folder of either side: in the snapshot, in the tree, or both.
struct Entry {
  NodeId node = kNoNode;           // in the tree now, or kNoNode when gone
  std::int64_t folder = -1;        // in the snapshot, or -1 when new
  std::uint32_t parent = 0;        // entry of the parent folder; the root's is itself
  std::uint64_t before = 0;
  std::uint64_t now = 0;
  std::uint64_t largest_gain = 0;  // of a child folder
  std::uint64_t largest_loss = 0;  // of a child folder

  std::int64_t delta() const { return static_cast<std::int64_t>(now) - static_cast<std::int64_t>(before); }
  ChangeStatus status() const {
    if (folder < 0) return ChangeStatus::added;
    if (node == kNoNode) return ChangeStatus::gone;
    return now > before ? ChangeStatus::grown : ChangeStatus::shrunk;
  }
};

std::uint64_t magnitude(std::int64_t delta) {
  return delta < 0 ? static_cast<std::uint64_t>(-(delta + 1)) + 1 : static_cast<std::uint64_t>(delta);
}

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
  // The tree's folders above the snapshot's threshold that it does not hold.
  struct Pending {
    NodeId node;
    std::uint32_t entry;
  };
  std::vector<Pending> stack{{0, 0}};
  while (!stack.empty()) {
    const Pending p = stack.back();
    stack.pop_back();
    for (NodeId c : tree.children(p.node)) {
      const Node& n = tree.node(c);
      if (!n.is_folder() || n.size < snap.header.threshold) continue;
      auto known = baseline.folder.find(c);
      if (known != baseline.folder.end()) {
        stack.push_back({c, known->second});
        continue;
      }
      Entry e;
      e.node = c;
      e.parent = p.entry;
      e.now = n.size;
      entries.push_back(e);
      stack.push_back({c, static_cast<std::uint32_t>(entries.size() - 1)});
    }
  }
  for (std::size_t i = 1; i < entries.size(); ++i) {
    const std::int64_t d = entries[i].delta();
    Entry& parent = entries[entries[i].parent];
    if (d > 0) parent.largest_gain = std::max(parent.largest_gain, magnitude(d));
    if (d < 0) parent.largest_loss = std::max(parent.largest_loss, magnitude(d));
  }
  return entries;
}

bool listed(const std::vector<Entry>& entries, std::size_t i) {
  const Entry& e = entries[i];
  const std::int64_t d = e.delta();
  if (d == 0) return false;
  const ChangeStatus status = e.status();
  if (status == ChangeStatus::added || status == ChangeStatus::gone) {
    return i == 0 || entries[e.parent].status() != status;
  }
  const std::uint64_t child = d > 0 ? e.largest_gain : e.largest_loss;
  const std::uint64_t m = magnitude(d);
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
  // The snapshot's child lists, laid out by parent.
  std::vector<std::uint32_t> first(n + 1, 0);
  for (std::size_t i = 1; i < n; ++i) ++first[snap.folders[i].parent + 1];
  for (std::size_t i = 0; i < n; ++i) first[i + 1] += first[i];
  std::vector<std::uint32_t> kids(n > 0 ? n - 1 : 0);
  std::vector<std::uint32_t> fill(first.begin(), first.end() - 1);
  for (std::size_t i = 1; i < n; ++i) kids[fill[snap.folders[i].parent]++] = static_cast<std::uint32_t>(i);

  baseline.matched[0] = 0;
  std::unordered_map<std::string_view, NodeId> by_name;
  // Parents come before their children in pre-order.
  for (std::size_t p = 0; p < n; ++p) {
    const NodeId node = baseline.matched[p];
    if (node == kNoNode || first[p] == first[p + 1]) continue;
    by_name.clear();
    for (NodeId c : tree.children(node)) {
      if (tree.node(c).is_folder()) by_name.emplace(tree.name(c), c);
    }
    for (std::uint32_t k = first[p]; k < first[p + 1]; ++k) {
      auto hit = by_name.find(snap.name(kids[k]));
      if (hit != by_name.end()) baseline.matched[kids[k]] = hit->second;
    }
  }
  for (std::size_t i = 0; i < n; ++i) {
    if (baseline.matched[i] != kNoNode) baseline.folder[baseline.matched[i]] = static_cast<std::uint32_t>(i);
  }
}

std::vector<std::optional<std::uint64_t>> baseline_sizes(const Tree& tree, const Baseline& baseline,
                                                         std::span<const NodeId> ids) {
  std::vector<std::optional<std::uint64_t>> out;
  out.reserve(ids.size());
  for (NodeId id : ids) {
    auto hit = baseline.folder.find(id);
    if (hit == baseline.folder.end() || !attached(tree, id)) {
      out.emplace_back();
    } else {
      out.emplace_back(baseline.snapshot.folders[hit->second].size);
    }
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
    (entries[i].delta() > 0 ? up : down).push_back(i);
  }
  auto pick = [&](std::vector<std::size_t>& which, std::vector<Change>& out) {
    auto larger = [&](std::size_t a, std::size_t b) {
      const std::uint64_t ma = magnitude(entries[a].delta()), mb = magnitude(entries[b].delta());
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
