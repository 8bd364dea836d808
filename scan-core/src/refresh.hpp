#pragma once
// Putting a fresh scan of one folder into a tree in place of what the tree
// held below that folder.
//
// Ids run in pre-order, so a folder's subtree is one id range, and the new
// subtree takes the old one's place in the arrays: the folder keeps its id,
// the ids of the folders and files before it stay as they were, those of
// the nodes after its subtree move by the difference in size, and the ids
// of the old nodes below it name nothing any more.

#include <cstdint>

#include "tree.hpp"

namespace tallyroot {

// Where a splice put the new subtree, and so what became of the old ids.
struct Splice {
  NodeId folder = kNoNode;
  NodeId old_end = 0;  // one past the old subtree's last id
  NodeId new_end = 0;  // one past the new subtree's last id

  // The id that the node `id` of the old tree has in the new one; kNoNode
  // for a node that was below the folder (and for kNoNode).
  NodeId moved(NodeId id) const noexcept {
    if (id <= folder) return id;
    if (id < old_end) return kNoNode;
    if (id == kNoNode) return kNoNode;
    return static_cast<NodeId>(std::int64_t{id} - old_end + new_end);
  }
};

struct SplicedTree {
  Tree tree;
  Splice splice;
};

// The number of nodes the tree has once `folder`'s subtree of `tree` is
// replaced by one of `fresh_nodes` nodes.
std::uint64_t spliced_size(const Tree& tree, NodeId folder, std::uint64_t fresh_nodes) noexcept;

// A new tree: `tree` with the subtree of the attached folder `folder`
// replaced by `fresh`, a scan of that folder in the tree's measure (whose
// own root name is not used: the folder keeps its name). `tree` is left as
// it was, so that answers still being read from it stay whole.
//
// Every figure of the new tree is the one a scan of the whole tree would
// give if it found what `fresh` found below the folder: the folders above
// it count their children again; a file with names inside and outside the
// folder counts once, at its lowest attached name; the largest-files index,
// the excluded entries and the linked names are merged; an active filter is
// computed afresh. Nodes removed earlier outside the folder stay removed
// and can still be put back. `tree.size()` less the old subtree plus
// `fresh.size()` must be a valid tree size (spliced_size).
SplicedTree splice_subtree(const Tree& tree, NodeId folder, Tree&& fresh);
// The same, reusing `tree` itself: for the tree's only holder. Its arrays are
// changed in place, so that the refresh costs the nodes after the folder
// (moved once, at memory speed) and the fresh subtree, and no copy of the
// rest; the names of the folders outside are not touched.
SplicedTree splice_subtree(Tree&& tree, NodeId folder, Tree&& fresh);

}  // namespace tallyroot
