#include "largest_index.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <functional>
#include <queue>
#include <utility>

#include "parallel_sort.hpp"

namespace tallyroot {
namespace {

// Larger size first; among equal sizes the higher id first.
struct LargerFirst {
  const Node* nodes;
  bool operator()(NodeId a, NodeId b) const noexcept {
    const std::uint64_t sa = nodes[a].size, sb = nodes[b].size;
    return sa != sb ? sa > sb : a > b;
  }
};

// True when `id` lies in the subtree of `top` (itself included).
bool within(const Tree& tree, NodeId id, NodeId top) noexcept {
  NodeId at = id;
  while (at != kNoNode && at > top) at = tree.node(at).parent;
  return at == top;
}

}  // namespace

bool attached_below(const Tree& tree, NodeId file, NodeId top) noexcept {
  for (NodeId at = file; at != top; at = tree.node(at).parent)
    if (tree.node(at).is_removed()) return false;
  return true;
}

void merge_into_index(std::vector<NodeId>& out, const std::vector<NodeId>& from, NodeId first, NodeId end,
                      std::int64_t shift, const std::vector<NodeId>& fresh, const Node* nodes) {
  const NodeId span = end - first;  // an id is dropped when id - first < span (unsigned)
  const auto d = static_cast<NodeId>(shift);
  if (&out != &from) {
    std::size_t dropped = 0;
    for (NodeId id : from) dropped += id - first < span ? 1 : 0;
    out.resize(from.size() - dropped);
  }
  // In place the kept ids move down the array they are read from.
  const NodeId* src = from.data();
  NodeId* dst = out.data();
  std::size_t kept = 0;
  for (std::size_t i = 0, n = from.size(); i < n; ++i) {
    const NodeId id = src[i];
    if (id - first < span) continue;
    dst[kept++] = id >= end ? id + d : id;
  }
  out.resize(kept + fresh.size());
  // From the back: each fresh id goes after the kept ids that come before it.
  const LargerFirst before{nodes};
  NodeId* o = out.data();
  std::size_t i = kept, w = kept + fresh.size();
  // A few fresh ids among many kept ones are placed by bisection, which reads
  // few nodes; many are merged by one pass.
  const bool bisect = fresh.size() * 32 < kept;
  for (std::size_t j = fresh.size(); j-- > 0;) {
    const NodeId f = fresh[j];
    if (bisect) {
      const std::size_t p =
          static_cast<std::size_t>(std::partition_point(o, o + i, [&](NodeId x) { return before(x, f); }) - o);
      std::memmove(o + w - (i - p), o + p, (i - p) * sizeof(NodeId));
      w -= i - p;
      i = p;
    } else {
      while (i > 0 && !before(o[i - 1], f)) o[--w] = o[--i];
    }
    o[--w] = f;
  }
}

void add_to_index(std::vector<NodeId>& index, std::vector<NodeId> fresh, const Node* nodes) {
  const LargerFirst before{nodes};
  std::sort(fresh.begin(), fresh.end(), before);
  // Nested subtrees put back together list their files twice.
  fresh.erase(std::unique(fresh.begin(), fresh.end()), fresh.end());
  std::erase_if(fresh, [&](NodeId f) { return std::binary_search(index.begin(), index.end(), f, before); });
  if (!fresh.empty()) merge_into_index(index, index, 0, 0, 0, fresh, nodes);
}

void index_files_by_size(Tree& tree) {
  const auto n = static_cast<NodeId>(tree.size());
  std::size_t count = 0;
  std::uint64_t largest = 0;
  for (NodeId id = 0; id < n; ++id) {
    const Node& node = tree.node(id);
    if (!in_size_index(node)) continue;
    ++count;
    largest = std::max(largest, node.size);
  }
  std::vector<NodeId> files;
  files.reserve(count);
  const int id_bits = std::bit_width(n);
  if (std::bit_width(largest) + id_bits <= 64) {
    // Size and id packed in one key: a plain integer sort, with no lookups
    // into the nodes while sorting, in the same order as LargerFirst.
    std::vector<std::uint64_t> keys;
    keys.reserve(count);
    for (NodeId id = 0; id < n; ++id) {
      const Node& node = tree.node(id);
      if (in_size_index(node)) keys.push_back(node.size << id_bits | id);
    }
    sort_in_parallel(keys.begin(), keys.end(), std::greater<>{});
    const std::uint64_t mask = (std::uint64_t{1} << id_bits) - 1;
    for (std::uint64_t k : keys) files.push_back(static_cast<NodeId>(k & mask));
  } else {
    for (NodeId id = 0; id < n; ++id)
      if (in_size_index(tree.node(id))) files.push_back(id);
    sort_in_parallel(files.begin(), files.end(), LargerFirst{&tree.node(0)});
  }
  tree.files_by_size_ = std::move(files);
}

NodeId subtree_end(const Tree& tree, NodeId id) noexcept {
  // The subtree's ids are [id, end): membership is true, then false, along
  // the ids after `id`, so the end is found by bisection.
  NodeId lo = id + 1, hi = static_cast<NodeId>(tree.size());
  if (!tree.node(id).is_folder()) return lo;
  while (lo < hi) {
    const NodeId mid = lo + (hi - lo) / 2;
    if (within(tree, mid, id))
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo;
}

std::vector<NodeId> largest_by_walk(const Tree& tree, NodeId id, std::size_t cap) {
  std::vector<NodeId> out;
  if (cap == 0) return out;
  using Entry = std::pair<std::uint64_t, NodeId>;
  // Min-heap: the smallest size, and among equal sizes the smallest id, leaves first.
  std::priority_queue<Entry, std::vector<Entry>, std::greater<>> heap;
  std::vector<NodeId> stack{id};
  while (!stack.empty()) {
    const NodeId at = stack.back();
    stack.pop_back();
    const Node& n = tree.node(at);
    if (n.is_removed()) continue;
    if (n.is_folder()) {
      for (NodeId c : tree.children(at)) stack.push_back(c);
    } else if (n.size > 0) {
      if (heap.size() < cap) {
        heap.emplace(n.size, at);
      } else if (Entry{n.size, at} > heap.top()) {
        heap.pop();
        heap.emplace(n.size, at);
      }
    }
  }
  out.resize(heap.size());
  for (std::size_t i = heap.size(); i-- > 0;) {
    out[i] = heap.top().second;
    heap.pop();
  }
  return out;
}

std::vector<NodeId> largest_by_index(const Tree& tree, NodeId id, NodeId end, std::size_t cap) {
  std::vector<NodeId> out;
  if (cap == 0) return out;
  const std::span<const NodeId> files = tree.files_by_size();
  const NodeId* p = files.data();
  const NodeId* const last = p + files.size();
  const NodeId span = end - id;  // a file f is in range when f - id < span (unsigned)
  constexpr std::ptrdiff_t kBlock = 16;
  while (p < last) {
    // Skip whole blocks that hold no file of the range: a branch-free test
    // the compiler vectorises, as most of the array lies outside a subtree.
    while (last - p >= kBlock) {
      unsigned hit = 0;
      for (std::ptrdiff_t k = 0; k < kBlock; ++k) hit |= static_cast<unsigned>(p[k] - id < span);
      if (hit) break;
      p += kBlock;
    }
    const NodeId* const stop = std::min(last, p + kBlock);
    for (; p < stop && out.size() < cap; ++p) {
      if (*p - id >= span || !attached_below(tree, *p, id)) continue;
      out.push_back(*p);
    }
    if (out.size() == cap) break;
  }
  if (add_linked_names(tree, id, end, cap, out, [](NodeId) { return true; })) {
    std::sort(out.begin(), out.end(), LargerFirst{&tree.node(0)});
    if (out.size() > cap) out.resize(cap);
  }
  return out;
}

}  // namespace tallyroot
