#include "queries.hpp"

#include <algorithm>
#include <cmath>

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
  it.size = n.size;
  it.files = tree.files(id);
  it.is_dir = n.is_folder();
  it.category = static_cast<Category>(n.category);
  it.modified = n.modified;
  it.cloud = n.flags & kCloud;
  it.denied = n.flags & kDenied;
  it.has_children = tree.child_count(id) > 0;
  return it;
}

bool attached(const Tree& tree, NodeId id) { return tree.valid(id) && !tree.node(id).is_removed(); }

std::uint64_t threshold_for(std::uint64_t size, double min_ratio) {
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
  if (depth == 0) return;
  // Children are kept largest first, so the included ones (at least the
  // threshold and not empty, at most 400) are a leading run of the list.
  const auto kids = tree.children(id);
  const std::uint64_t floor = std::max<std::uint64_t>(threshold, 1);
  std::size_t included = 0;
  while (included < kids.size() && included < kMaxViewChildren && tree.node(kids[included]).size >= floor) ++included;
  out.children.resize(included);
  for (std::size_t i = 0; i < included; ++i) build_view(tree, out.children[i], kids[i], depth - 1, threshold);
  for (std::size_t i = included; i < kids.size(); ++i)
    out.rest_size = saturating_add(out.rest_size, tree.node(kids[i]).size);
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
  build_view(tree, root, id, std::min(depth, kMaxViewDepth), threshold_for(tree.node(id).size, min_ratio));
  return root;
}

std::vector<Item> children_page(const Tree& tree, NodeId id, std::uint64_t offset, std::uint64_t limit) {
  std::vector<Item> out;
  if (!attached(tree, id)) return out;
  auto kids = tree.children(id);
  if (offset >= kids.size()) return out;
  const std::uint64_t n = std::min<std::uint64_t>({limit, kMaxChildrenPage, kids.size() - offset});
  out.reserve(n);
  for (std::uint64_t i = 0; i < n; ++i) out.push_back(make_item(tree, kids[offset + i]));
  return out;
}

std::vector<Crumb> crumb_trail(const Tree& tree, NodeId id) {
  std::vector<Crumb> out;
  if (!tree.valid(id)) return out;
  for (NodeId at = id; at != kNoNode; at = tree.node(at).parent) out.push_back({at, tree.name(at)});
  std::reverse(out.begin(), out.end());
  return out;
}

std::vector<Item> largest_files(const Tree& tree, NodeId id, std::uint64_t limit) {
  std::vector<Item> out;
  const std::uint64_t cap = std::min(limit, kMaxLargestFiles);
  if (cap == 0 || !attached(tree, id)) return out;
  const NodeId end = subtree_end(tree, id);
  const std::vector<NodeId> ids =
      end - id <= kLargestWalkNodes ? largest_by_walk(tree, id, cap) : largest_by_index(tree, id, end, cap);
  out.reserve(ids.size());
  for (NodeId f : ids) out.push_back(make_item(tree, f));
  return out;
}

CategoryTotals category_totals(const Tree& tree, NodeId id) {
  if (!attached(tree, id)) return {};
  return tree.totals(id);
}

std::optional<std::string> node_path(const Tree& tree, NodeId id) {
  if (!tree.valid(id)) return std::nullopt;
  std::vector<NodeId> chain;
  for (NodeId at = id; at != kNoNode; at = tree.node(at).parent) chain.push_back(at);
  std::string path(tree.name(chain.back()));
  for (std::size_t i = chain.size() - 1; i-- > 0;) join_path(path, tree.name(chain[i]));
  return path;
}

}  // namespace tallyroot
