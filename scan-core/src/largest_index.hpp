#pragma once
// The largest files of a subtree. Ids are handed out in pre-order, so a
// subtree is one contiguous id range; the tree keeps its files with bytes in
// one array ordered largest first, and the files of any big subtree are read
// off that array by their ids. Small subtrees are walked instead.

#include <cstddef>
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
std::vector<NodeId> largest_by_walk(const Tree& tree, NodeId id, std::size_t cap);
std::vector<NodeId> largest_by_index(const Tree& tree, NodeId id, NodeId end, std::size_t cap);

}  // namespace tallyroot
