#include "removal.hpp"

#include <algorithm>

namespace tallyroot {
namespace {

Delta delta_of(const Tree& tree, NodeId id) { return {tree.node(id).size, tree.files(id), tree.totals(id)}; }

std::uint64_t apply(std::uint64_t value, std::uint64_t by, Direction d) {
  if (d == Direction::add) return value + by;
  return value > by ? value - by : 0;
}

// Number of leading children whose size is at least `size`.
std::size_t insertion_position(const Tree& tree, const NodeId* kids, std::size_t count, std::uint64_t size) {
  const NodeId* at = std::partition_point(kids, kids + count, [&](NodeId c) { return tree.node(c).size >= size; });
  return static_cast<std::size_t>(at - kids);
}

// Moves `child` (already in the list) to its ordered place for its current size.
void reposition(Tree& tree, NodeId parent, NodeId child) {
  NodeId* kids = tree.child_data(parent);
  const std::size_t count = tree.child_count(parent);
  NodeId* it = std::find(kids, kids + count, child);
  if (it == kids + count) return;
  const std::size_t from = static_cast<std::size_t>(it - kids);
  std::copy(kids + from + 1, kids + count, kids + from);  // take it out
  const std::size_t to = insertion_position(tree, kids, count - 1, tree.node(child).size);
  std::copy_backward(kids + to, kids + count - 1, kids + count);
  kids[to] = child;
}

bool is_root(const Tree& tree, NodeId id) { return tree.node(id).parent == kNoNode; }

bool attached(const Tree& tree, NodeId id) { return !tree.node(id).is_removed() && !below_removed(tree, id); }

// Sets a file's size and carries the change up through the folders whose
// sums hold it: up to the first removed one, which keeps its own sums for
// a restore, and not beyond.
void resize_file(Tree& tree, NodeId id, std::uint64_t size) {
  Node& n = tree.node(id);
  if (n.size == size) return;
  const Direction direction = size > n.size ? Direction::add : Direction::subtract;
  const std::uint64_t by = size > n.size ? size - n.size : n.size - size;
  n.size = size;
  if (n.is_removed()) return;
  NodeId arrived = id;
  for (NodeId at = n.parent; at != kNoNode; at = tree.node(at).parent) {
    Node& folder = tree.node(at);
    FolderData& data = tree.folder_data(at);
    folder.size = apply(folder.size, by, direction);
    data.totals[n.category] = apply(data.totals[n.category], by, direction);
    folder.category = static_cast<std::uint8_t>(dominant_category(data.totals));
    reposition(tree, at, arrived);
    if (folder.is_removed()) break;
    arrived = at;
  }
}

bool involves_links(const Tree& tree, NodeId id) { return tree.node(id).flags & (kLinked | kHoldsLinks); }

}  // namespace

void settle_links(Tree& tree) {
  auto names = tree.linked_names();
  for (std::size_t begin = 0; begin < names.size();) {
    std::size_t end = begin + 1;
    while (end < names.size() && names[end].inode == names[begin].inode) ++end;
    std::size_t carrier = end, wanted = end;
    for (std::size_t i = begin; i < end; ++i) {
      if (names[i].carries) carrier = i;
      if (wanted == end && attached(tree, names[i].id)) wanted = i;  // ordered by id: the lowest
    }
    if (wanted != end && wanted != carrier) {
      if (carrier != end) {
        resize_file(tree, names[carrier].id, 0);
        names[carrier].carries = false;
      }
      resize_file(tree, names[wanted].id, names[wanted].size);
      names[wanted].carries = true;
    }
    begin = end;
  }
}

std::uint64_t bytes_named_elsewhere(const Tree& tree) {
  const auto names = tree.linked_names();
  std::uint64_t bytes = 0;
  for (std::size_t begin = 0; begin < names.size();) {
    std::size_t end = begin + 1;
    while (end < names.size() && names[end].inode == names[begin].inode) ++end;
    bool any_attached = false;
    for (std::size_t i = begin; i < end && !any_attached; ++i) any_attached = attached(tree, names[i].id);
    if (any_attached && names[begin].links > end - begin) bytes += names[begin].size;
    begin = end;
  }
  return bytes;
}

bool below_removed(const Tree& tree, NodeId id) noexcept {
  for (NodeId at = tree.node(id).parent; at != kNoNode; at = tree.node(at).parent)
    if (tree.node(at).is_removed()) return true;
  return false;
}

void adjust_ancestors(Tree& tree, NodeId start, const Delta& delta, Direction direction) {
  NodeId arrived = kNoNode;
  for (NodeId at = start; at != kNoNode; at = tree.node(at).parent) {
    Node& n = tree.node(at);
    FolderData& data = tree.folder_data(at);
    n.size = apply(n.size, delta.size, direction);
    data.files = apply(data.files, delta.files, direction);
    for (std::size_t i = 0; i < kCategoryCount; ++i) data.totals[i] = apply(data.totals[i], delta.totals[i], direction);
    n.category = static_cast<std::uint8_t>(dominant_category(data.totals));
    if (arrived != kNoNode) reposition(tree, at, arrived);
    arrived = at;
  }
}

void remove_node(Tree& tree, NodeId id) {
  if (!tree.valid(id) || is_root(tree, id) || tree.node(id).is_removed()) return;
  if (below_removed(tree, id)) return;
  const Delta delta = delta_of(tree, id);
  const NodeId parent = tree.node(id).parent;
  NodeId* kids = tree.child_data(parent);
  FolderData& p = tree.folder_data(parent);
  NodeId* end = std::remove(kids, kids + p.child_count, id);
  p.child_count = static_cast<std::uint32_t>(end - kids);
  adjust_ancestors(tree, parent, delta, Direction::subtract);
  tree.node(id).flags |= kRemoved;
  if (involves_links(tree, id)) settle_links(tree);
}

void restore_node(Tree& tree, NodeId id) {
  if (!tree.valid(id) || is_root(tree, id) || !tree.node(id).is_removed()) return;
  if (below_removed(tree, id)) return;
  tree.node(id).flags &= static_cast<std::uint8_t>(~kRemoved);
  const Delta delta = delta_of(tree, id);
  const NodeId parent = tree.node(id).parent;
  FolderData& p = tree.folder_data(parent);
  NodeId* kids = tree.child_data(parent);
  const std::size_t pos = insertion_position(tree, kids, p.child_count, tree.node(id).size);
  std::copy_backward(kids + pos, kids + p.child_count, kids + p.child_count + 1);
  kids[pos] = id;
  p.child_count += 1;
  adjust_ancestors(tree, parent, delta, Direction::add);
  if (involves_links(tree, id)) settle_links(tree);
}

}  // namespace tallyroot
