#pragma once
// The largest files of a subtree. Ids are handed out in pre-order, so a
// subtree is one contiguous id range; the tree keeps its files with bytes in
// one array ordered largest first, and the files of any big subtree are read
// off that array by their ids. Small subtrees are walked instead.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "tree.hpp"

namespace tallyroot {

// Subtrees of at most this many nodes are walked; larger ones use the array.
inline constexpr std::size_t kLargestWalkNodes = 32768;

// Fills the tree's array of files with bytes, largest first and, among equal
// sizes, the higher id first. Reads the final node sizes: call it once the
// build is complete. File sizes never change afterwards.
void index_files_by_size(Tree& tree);

// One past the last id of `id`'s subtree (removed nodes included).
NodeId subtree_end(const Tree& tree, NodeId id) noexcept;

// The `cap` largest attached files of the subtree [id, end) with bytes, in
// the array's order. `id` must be attached. Both give the same answer; the
// walk costs the subtree's size, the array scan the files it passes over.
// True when no node from `file` up to (not including) the attached `top`
// carries the removed flag.
bool attached_below(const Tree& tree, NodeId file, NodeId top) noexcept;

// Appends to `out` (files of the subtree [id, end) found by size, largest
// first) the linked names of the subtree that carry a size, are attached and
// pass `wanted`: they are not in the size-ordered arrays, as their sizes move
// from name to name. Once `cap` files are found, a name smaller than the
// least of them cannot take a place and is passed over by its own record,
// before its node is read or its folders walked. True when one was added;
// `out` is then no longer in order.
template <class Wanted>
bool add_linked_names(const Tree& tree, NodeId id, NodeId end, std::size_t cap, std::vector<NodeId>& out,
                      Wanted wanted) {
  const std::uint64_t least = out.size() >= cap && !out.empty() ? tree.node(out.back()).size : 1;
  const NodeId span = end - id;  // a name f is in range when f - id < span (unsigned)
  bool added = false;
  for (const LinkedName& name : tree.linked_names()) {
    const NodeId f = name.id;
    if (f - id >= span || !name.carries || name.size < least) continue;
    if (tree.node(f).size < least || !wanted(f) || !attached_below(tree, f, id)) continue;
    out.push_back(f);
    added = true;
  }
  return added;
}

// After a splice (refresh.hpp): makes `out` the size-ordered array `from`
// without the ids of the replaced subtree [first, end), with the ids after it
// moved by `shift`, and with `fresh` (new ids, in the array's order) merged
// in, reading the sizes from `nodes`, the new tree's. No sort: the kept ids
// keep their order. `out` may be `from`.
void merge_into_index(std::vector<NodeId>& out, const std::vector<NodeId>& from, NodeId first, NodeId end,
                      std::int64_t shift, const std::vector<NodeId>& fresh, const Node* nodes);

// Files the size-ordered index holds: those with bytes, except the names of
// linked files, whose sizes move from name to name as names are moved and
// put back.
inline bool in_size_index(const Node& node) noexcept {
  return !node.is_folder() && node.size > 0 && !(node.flags & kLinked);
}

// Merges into the size-ordered `index` those of `fresh` (any order, repeats
// allowed) that it does not hold yet, reading the sizes from `nodes`.
void add_to_index(std::vector<NodeId>& index, std::vector<NodeId> fresh, const Node* nodes);

std::vector<NodeId> largest_by_walk(const Tree& tree, NodeId id, std::size_t cap);
std::vector<NodeId> largest_by_index(const Tree& tree, NodeId id, NodeId end, std::size_t cap);

}  // namespace tallyroot
