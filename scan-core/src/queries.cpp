/*
 * Answers questions about a node or subtree by reading the tree and gathering the results into
 * values of their own. Most queries give an empty result for an id that is invalid or removed;
 * crumb_trail and node_path check only that it is valid. Nodes become Items in one place, through
 * helpers that take account of the filter, so lists, slices and single records agree. Depths, page
 * lengths and file counts asked for are cut to the header's caps.
 */
#include "queries.hpp"

#include <algorithm>
#include <cmath>

#include "filter.hpp"
#include "largest_index.hpp"
#include "path_join.hpp"
#include "saturating.hpp"

namespace tallyroot {
namespace {

Item make_item(const Tree& tree, NodeId id) {
  const Node& n = tree.node(id);
  Item it;
  it.id = id;
  it.name = tree.name(id);
  it.size = shown_size(tree, id);
  it.files = shown_files(tree, id);
  it.is_dir = n.is_folder();
  // A folder's stored category covers all its files, so under a filter it is worked out again from
  // the matching totals.
  it.category = tree.filter() && n.is_folder() ? dominant_category(shown_totals(tree, id))
                                               : static_cast<Category>(n.category);
  it.modified = shown_modified(tree, id);
  it.cloud = n.flags & kCloud;
  it.denied = n.flags & kDenied;
  // Under a filter a folder shown holds a matching file, so a child to show.
  it.has_children = tree.child_count(id) > 0 && (!tree.filter() || it.files > 0);
  return it;
}

bool attached(const Tree& tree, NodeId id) { return tree.valid(id) && !tree.node(id).is_removed(); }

// The largest matching attached files of the subtree, by walking it or, for a
// large one, by reading the tree's size-ordered files (and the linked names)
// for those that match.
std::vector<NodeId> largest_matching(const Tree& tree, NodeId id, std::size_t cap) {
  // Needs an active filter; largest_files calls this only when there is one.
  const FilterState& f = *tree.filter();
  const NodeId end = subtree_end(tree, id);
  // One unsigned comparison tests both ends: for the range 10 to 20, n = 5 wraps to a huge
  // difference and fails.
  auto in_range = [&](NodeId n) { return n - id < end - id; };
  std::vector<NodeId> out;
  if (end - id <= kLargestWalkNodes) {
    std::vector<NodeId> stack{id};
    while (!stack.empty()) {
      const NodeId at = stack.back();
      stack.pop_back();
      const Node& n = tree.node(at);
      if (n.is_folder()) {
        // A folder without matching files is not entered, which prunes its whole subtree.
        if (f.folders[n.folder].files > 0)
          for (NodeId c : tree.children(at)) stack.push_back(c);
      } else if (n.size > 0 && (f.marks[at] & kFileMatches)) {
        out.push_back(at);
      }
    }
  } else {
    // This list runs from the largest file down, so the first cap hits are the largest ones and
    // the loop can stop there.
    for (NodeId n : f.by_size) {
      if (!in_range(n) || !(f.marks[n] & kFileMatches) || !attached_below(tree, n, id)) continue;
      out.push_back(n);
      // Tested after the push, so cap must be at least 1; largest_files returns early for 0.
      if (out.size() == cap) break;
    }
    // These names join after the loop has stopped at cap, so out may be longer than cap and out of
    // order until the sort below.
    add_linked_names(tree, id, end, cap, out, [&](NodeId n) { return (f.marks[n] & kFileMatches) != 0; });
  }
  const Node* nodes = &tree.node(0);
  // Equal sizes put the higher id first, the order the size index also keeps, so ties do not
  // depend on which branch filled the list.
  auto larger = [nodes](NodeId a, NodeId b) { return nodes[a].size != nodes[b].size ? nodes[a].size > nodes[b].size : a > b; };
  if (out.size() > cap) {
    std::partial_sort(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(cap), out.end(), larger);
    out.resize(cap);
  } else {
    std::sort(out.begin(), out.end(), larger);
  }
  return out;
}

std::uint64_t threshold_for(std::uint64_t size, double min_ratio) {
  // NaN is caught first because std::max would hand it back. A ratio of 0 is raised to the
  // minimum, so a size of 1,000,000 gives a threshold of 500.
  const double ratio = std::isnan(min_ratio) ? kMinViewRatio : std::max(min_ratio, kMinViewRatio);
  const double product = static_cast<double>(std::max<std::uint64_t>(size, 1)) * ratio;
  // 2^64 as a double; anything at or above it saturates.
  if (!(product < 18446744073709551616.0)) return UINT64_MAX;
  return static_cast<std::uint64_t>(product);
}

// Builds a node of the slice and, below it, its included children. The
// recursion is bounded by the depth cap.
void build_view(const Tree& tree, ViewNode& out, NodeId id, std::uint32_t depth, std::uint64_t threshold) {
  out.item = make_item(tree, id);
  // The rest fields stay 0 here even if the folder has children; has_children still tells that
  // there are some.
  if (depth == 0) return;
  // Children are kept largest first, so the included ones (at least the
  // threshold and not empty, at most 400) are a leading run of the list.
  // Under a filter the list is of the matching children, by their sizes.
  OrderCache::List shown_kids;
  std::span<const NodeId> kids = tree.children(id);
  if (tree.filter() && !kids.empty()) {
    // The list is held in a variable of the whole function because kids only points into it.
    shown_kids = largest_first_children(tree, id);
    kids = *shown_kids;
  }
  // A tiny root can give a threshold of 0; the floor of 1 still keeps empty nodes out.
  const std::uint64_t floor = std::max<std::uint64_t>(threshold, 1);
  std::size_t included = 0;
  while (included < kids.size() && included < kMaxViewChildren && shown_size(tree, kids[included]) >= floor)
    ++included;
  out.children.resize(included);
  // Every level uses the same threshold in bytes, not a share of its own parent.
  for (std::size_t i = 0; i < included; ++i) build_view(tree, out.children[i], kids[i], depth - 1, threshold);
  // Children left out are summed up instead: of 1000 large enough, 400 are included and rest_count
  // is 600.
  for (std::size_t i = included; i < kids.size(); ++i)
    out.rest_size = saturating_add(out.rest_size, shown_size(tree, kids[i]));
  out.rest_count = static_cast<std::uint32_t>(kids.size() - included);
}

}  // namespace

std::optional<Item> item_record(const Tree& tree, NodeId id) {
  if (!attached(tree, id)) return std::nullopt;
  return make_item(tree, id);
}

std::optional<ViewNode> view_slice(const Tree& tree, NodeId id, std::uint32_t depth, double min_ratio) {
  if (!attached(tree, id)) return std::nullopt;
  ViewNode root;
  // The threshold is a share of the slice's own root, so opening a smaller folder brings out
  // smaller children.
  build_view(tree, root, id, std::min(depth, kMaxViewDepth), threshold_for(shown_size(tree, id), min_ratio));
  return root;
}

std::vector<Item> children_page(const Tree& tree, NodeId id, std::uint64_t offset, std::uint64_t limit, SortKey key,
                                bool descending) {
  std::vector<Item> out;
  if (!attached(tree, id)) return out;
  // Only the limit is clamped, so asking for 5000 returns at most 2000 and the caller pages on by
  // offset.
  const std::vector<NodeId> ids =
      ordered_children(tree, id, key, descending, offset, std::min<std::uint64_t>(limit, kMaxChildrenPage));
  out.reserve(ids.size());
  for (NodeId c : ids) out.push_back(make_item(tree, c));
  return out;
}

std::vector<Crumb> crumb_trail(const Tree& tree, NodeId id) {
  std::vector<Crumb> out;
  if (!tree.valid(id)) return out;
  // Climbs from the node to the root, whose parent is kNoNode; the reversal then puts the root
  // first.
  for (NodeId at = id; at != kNoNode; at = tree.node(at).parent) out.push_back({at, tree.name(at)});
  std::reverse(out.begin(), out.end());
  return out;
}

std::vector<Item> largest_files(const Tree& tree, NodeId id, std::uint64_t limit) {
  std::vector<Item> out;
  const std::uint64_t cap = std::min(limit, kMaxLargestFiles);
  if (cap == 0 || !attached(tree, id)) return out;
  const NodeId end = subtree_end(tree, id);
  // Small subtrees are walked, while large ones are read off an index already in size order, which
  // avoids visiting all their nodes.
  const std::vector<NodeId> ids = tree.filter()                  ? largest_matching(tree, id, cap)
                                  : end - id <= kLargestWalkNodes ? largest_by_walk(tree, id, cap)
                                                                  : largest_by_index(tree, id, end, cap);
  out.reserve(ids.size());
  for (NodeId f : ids) out.push_back(make_item(tree, f));
  return out;
}

CategoryTotals category_totals(const Tree& tree, NodeId id) {
  if (!attached(tree, id)) return {};
  // A file the filter hides gives zeros. A folder needs no such test, as its shown totals count
  // only matching files.
  if (tree.filter() && !tree.node(id).is_folder() && !shown(tree, id)) return {};
  return shown_totals(tree, id);
}

std::optional<std::string> node_path(const Tree& tree, NodeId id) {
  if (!tree.valid(id)) return std::nullopt;
  std::vector<NodeId> chain;
  for (NodeId at = id; at != kNoNode; at = tree.node(at).parent) chain.push_back(at);
  std::string path(tree.name(chain.back()));
  // The chain runs from the node up to the root, so it is joined backwards, starting below the
  // root's name. For the root itself the loop does not run.
  for (std::size_t i = chain.size() - 1; i-- > 0;) join_path(path, tree.name(chain[i]));
  return path;
}

}  // namespace tallyroot
