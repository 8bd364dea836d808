#pragma once
// Detaching nodes from a tree and putting them back, keeping every attached
// ancestor's sums, category and child order right. Callers hold the tree's
// exclusive lock.

#include <span>

#include "saturating.hpp"
#include "tree.hpp"

namespace tallyroot {

struct Delta {
  std::uint64_t size = 0;
  std::uint64_t files = 0;
  CategoryTotals totals{};
  std::int64_t newest = -1;  // the newest time of its files; -1 when it holds none
};

enum class Direction { add, subtract };

// True when some ancestor of `id` (not `id` itself) carries the removed flag.
bool below_removed(const Tree& tree, NodeId id) noexcept;

// Detaches `id` from its parent and takes its delta off every ancestor. Does
// nothing for the root, an invalid id, a node already removed, or a node that
// lies below a removed folder (its bytes already left the ancestors with that
// folder, so subtracting them again would count them twice).
void remove_node(Tree& tree, NodeId id);

// Puts a removed node back in its parent's child list and adds its delta to
// every ancestor. Does nothing for the root, an invalid id, a node that is not
// removed, or one that lies below a removed folder.
void restore_node(Tree& tree, NodeId id);

// restore_node for each of `ids` in turn. With a filter active, the restored
// files that match join the filter's size-ordered list in one merge, rather
// than one merge per node.
void restore_nodes(Tree& tree, std::span<const NodeId> ids);

// Gives each file with several names its size at its lowest attached name
// and 0 at the others, moving the size between the sums of the folders above
// them. Called by remove_node and restore_node whenever linked names are
// involved; a file none of whose names is attached keeps its carrier (or,
// having none, gives it to its lowest name). Of several carriers only the
// chosen one keeps its size.
void settle_links(Tree& tree);

// The bytes of the files in the tree that are still attached there under
// some name and also have names outside the tree: taking every one of their
// names out of the tree would give none of these bytes back to the disk.
std::uint64_t bytes_named_elsewhere(const Tree& tree);

// The bytes of `id` without the ceiling of kSaturated: its size, or for a
// folder at the ceiling what its children hold, counted past 2^64.
WideSize uncapped_size(const Tree& tree, NodeId id);

// Applies a delta to `start` and each ancestor up to the root, recomputing the
// category and moving the child it arrived through to its ordered place. A
// folder's newest time takes the delta's when adding, and is found again
// from its children when the delta held it.
// Sums stop at kSaturated when adding; a sum found there when subtracting is
// counted again from the folder's children instead, so that a folder at the
// ceiling shows its exact size again as soon as it falls below it.
void adjust_ancestors(Tree& tree, NodeId start, const Delta& delta, Direction direction);

}  // namespace tallyroot
