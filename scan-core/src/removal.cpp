#include "removal.hpp"

#include <algorithm>
#include <vector>

#include "child_order.hpp"
#include "filter.hpp"
#include "saturating.hpp"

namespace tallyroot {
namespace {

Delta delta_of(const Tree& tree, NodeId id) {
  return {tree.node(id).size, tree.files(id), tree.totals(id), tree.files(id) > 0 ? tree.modified(id) : -1};
}

// A folder's sums as its current children (and its own size) give them.
Delta sums_of_children(const Tree& tree, NodeId folder) {
  Delta d;
  const std::uint64_t own = tree.own_size(folder);
  d.size = own;
  d.totals[static_cast<std::size_t>(Category::other)] = own;
  for (NodeId c : tree.children(folder)) {
    d.size = saturating_add(d.size, tree.node(c).size);
    d.files = saturating_add(d.files, tree.files(c));
    const CategoryTotals t = tree.totals(c);
    for (std::size_t i = 0; i < kCategoryCount; ++i) d.totals[i] = saturating_add(d.totals[i], t[i]);
  }
  return d;
}

// Adds, or subtracts stopping at 0. Sums stop at kSaturated, so a sum there
// may hold more than it shows, and taking a part away from it cannot be done
// by subtraction: it is counted again from the folder's children, whose own
// sums are up to date by then (`count`). Only folders at the ceiling pay for
// that.
template <class Count>
std::uint64_t apply(std::uint64_t value, std::uint64_t by, Direction d, Count count) {
  if (d == Direction::add) return saturating_add(value, by);
  if (saturated(value)) return count();
  return value > by ? value - by : 0;
}

// The recount of one folder, made once and only when a sum asks for it.
class Recount {
 public:
  Recount(const Tree& tree, NodeId folder) : tree_(tree), folder_(folder) {}
  const Delta& operator*() {
    if (!done_) {
      sums_ = sums_of_children(tree_, folder_);
      done_ = true;
    }
    return sums_;
  }

 private:
  const Tree& tree_;
  NodeId folder_;
  Delta sums_;
  bool done_ = false;
};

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

// The newest time of the files below a folder, from its attached children;
// the folder's own time when none holds a file.
std::int64_t newest_of_children(const Tree& tree, NodeId folder) {
  std::int64_t newest = -1;
  for (NodeId c : tree.children(folder))
    if (tree.files(c) > 0) newest = std::max(newest, tree.modified(c));
  return newest >= 0 ? newest : tree.node(folder).modified;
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
  const std::uint64_t before = n.size;
  n.size = size;
  if (tree.filter()) filter_resize(tree, id, before);
  if (n.is_removed()) return;
  NodeId arrived = id;
  for (NodeId at = n.parent; at != kNoNode; at = tree.node(at).parent) {
    Node& folder = tree.node(at);
    FolderData& data = tree.folder_data(at);
    Recount recount(tree, at);
    folder.size = apply(folder.size, by, direction, [&] { return (*recount).size; });
    data.totals[n.category] =
        apply(data.totals[n.category], by, direction, [&] { return (*recount).totals[n.category]; });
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
      if (carrier == end && names[i].carries) carrier = i;
      if (wanted == end && attached(tree, names[i].id)) wanted = i;  // ordered by id: the lowest
    }
    // With no name attached the carrier stays; a file whose names came from
    // two trees (a refresh's splice) may have two carriers, or none.
    if (wanted == end) wanted = carrier != end ? carrier : begin;
    for (std::size_t i = begin; i < end; ++i) {
      if (i == wanted || !names[i].carries) continue;
      resize_file(tree, names[i].id, 0);
      names[i].carries = false;
    }
    if (!names[wanted].carries) {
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
    if (any_attached && names[begin].links > end - begin) bytes = saturating_add(bytes, names[begin].size);
    begin = end;
  }
  return bytes;
}

WideSize uncapped_size(const Tree& tree, NodeId id) {
  WideSize sum = 0;
  std::vector<NodeId> stack{id};
  while (!stack.empty()) {
    const NodeId at = stack.back();
    stack.pop_back();
    const Node& n = tree.node(at);
    if (!n.is_folder() || !saturated(n.size)) {
      sum += n.size;
      continue;
    }
    sum += tree.own_size(at);
    for (NodeId c : tree.children(at)) stack.push_back(c);
  }
  return sum;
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
    Recount recount(tree, at);
    const std::uint64_t files_before = data.files;
    n.size = apply(n.size, delta.size, direction, [&] { return (*recount).size; });
    data.files = apply(data.files, delta.files, direction, [&] { return (*recount).files; });
    for (std::size_t i = 0; i < kCategoryCount; ++i)
      data.totals[i] = apply(data.totals[i], delta.totals[i], direction, [&] { return (*recount).totals[i]; });
    n.category = static_cast<std::uint8_t>(dominant_category(data.totals));
    if (delta.newest >= 0) {
      if (direction == Direction::add) {
        data.newest = files_before == 0 ? delta.newest : std::max(data.newest, delta.newest);
      } else if (delta.newest >= data.newest) {
        data.newest = newest_of_children(tree, at);
      }
    }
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
  if (tree.filter()) filter_detach(tree, id);
  tree.node(id).flags |= kRemoved;
  if (involves_links(tree, id)) settle_links(tree);
  tree.orders().clear();
}

namespace {

// Puts `id` back; false when restore_node would do nothing.
bool restore_one(Tree& tree, NodeId id) {
  if (!tree.valid(id) || is_root(tree, id) || !tree.node(id).is_removed()) return false;
  if (below_removed(tree, id)) return false;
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
  if (tree.filter()) filter_attach(tree, id);
  if (involves_links(tree, id)) settle_links(tree);
  tree.orders().clear();
  return true;
}

}  // namespace

void restore_node(Tree& tree, NodeId id) { restore_nodes(tree, std::span<const NodeId>(&id, 1)); }

void restore_nodes(Tree& tree, std::span<const NodeId> ids) {
  std::vector<NodeId> restored;
  for (NodeId id : ids)
    if (restore_one(tree, id)) restored.push_back(id);
  if (tree.filter() && !restored.empty()) filter_list_restored(tree, restored);
}

}  // namespace tallyroot
