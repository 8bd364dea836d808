#include "refresh.hpp"

#include <algorithm>
#include <cstring>

#include "filter.hpp"
#include "largest_index.hpp"
#include "removal.hpp"
#include "saturating.hpp"

namespace tallyroot {

// Builds the spliced tree array by array. Every array of the tree is laid out
// in pre-order, so each one is the old array's part before the folder's
// subtree, the fresh tree's array, and the old part after the subtree, with
// the ids, folder indices and child-pool offsets in the last part moved by
// the difference.
class SubtreeSplicer {
 public:
  SubtreeSplicer(const Tree& old, NodeId folder, Tree&& fresh) : t_(old), s_(fresh), f_(folder) {
    end_ = subtree_end(t_, f_);
    d_ = static_cast<std::int64_t>(s_.size()) - (end_ - f_);
    folder_index_ = t_.nodes_[f_].folder;
    std::uint32_t folders = 0;
    for (NodeId id = f_; id < end_; ++id) folders += t_.nodes_[id].is_folder() ? 1 : 0;
    old_folders_ = folders;
    df_ = static_cast<std::int64_t>(s_.folders_.size()) - old_folders_;
    pool_ = t_.folders_[folder_index_].first_child;
  }

  SplicedTree run() {
    SplicedTree out;
    Tree& n = out.tree;
    nodes(n);
    folders(n);
    pool(n);
    names(n);
    n.apparent_ = t_.apparent_;
    own_sizes(n);
    links(n);
    wide_other(n);
    largest(n);
    excluded(n);
    recount_ancestors(n);
    if (!n.links_.empty()) settle_links(n);
    if (t_.filter()) n.set_filter(compute_filter(n, t_.filter()->spec));
    out.splice = {f_, end_, static_cast<NodeId>(f_ + s_.size())};
    return out;
  }

 private:
  NodeId moved(NodeId id) const {
    return id != kNoNode && id >= end_ ? static_cast<NodeId>(std::int64_t{id} + d_) : id;
  }
  bool inside(NodeId id) const { return id > f_ && id < end_; }
  std::size_t old_folder_end() const { return folder_index_ + old_folders_; }

  void nodes(Tree& n) {
    n.nodes_.resize(static_cast<std::size_t>(static_cast<std::int64_t>(t_.size()) + d_));
    // Before the folder nothing moves: parents come before their children.
    std::copy(t_.nodes_.begin(), t_.nodes_.begin() + f_, n.nodes_.begin());
    Node top = t_.nodes_[f_];  // keeps its name and place
    const Node& fresh = s_.nodes_[0];
    top.size = fresh.size;
    top.modified = fresh.modified;
    top.category = fresh.category;
    top.flags = fresh.flags;
    n.nodes_[f_] = top;
    for (NodeId i = 1; i < s_.size(); ++i) {
      Node node = s_.nodes_[i];
      node.parent += f_;
      if (node.is_folder()) node.folder += folder_index_;
      n.nodes_[f_ + i] = node;
    }
    for (NodeId id = end_; id < t_.size(); ++id) {
      Node node = t_.nodes_[id];
      node.parent = moved(node.parent);
      if (node.is_folder()) node.folder = static_cast<std::uint32_t>(node.folder + df_);
      n.nodes_[moved(id)] = node;
    }
  }

  void folders(Tree& n) {
    n.folders_.resize(static_cast<std::size_t>(static_cast<std::int64_t>(t_.folders_.size()) + df_));
    std::copy(t_.folders_.begin(), t_.folders_.begin() + folder_index_, n.folders_.begin());
    for (std::size_t k = 0; k < s_.folders_.size(); ++k) {
      FolderData data = s_.folders_[k];
      data.first_child += pool_;
      n.folders_[folder_index_ + k] = data;
    }
    for (std::size_t k = old_folder_end(); k < t_.folders_.size(); ++k) {
      FolderData data = t_.folders_[k];
      data.first_child = static_cast<std::uint32_t>(data.first_child + d_);
      n.folders_[static_cast<std::size_t>(static_cast<std::int64_t>(k) + df_)] = data;
    }
  }

  // Each folder's list keeps the room it was built with, so that removed
  // children can go back: the subtree's lists take `size - 1` slots.
  void pool(Tree& n) {
    n.child_pool_.resize(n.nodes_.size() - 1);
    for (std::uint32_t p = 0; p < pool_; ++p) n.child_pool_[p] = moved(t_.child_pool_[p]);
    for (std::size_t p = 0; p < s_.child_pool_.size(); ++p) n.child_pool_[pool_ + p] = s_.child_pool_[p] + f_;
    const std::size_t old_after = pool_ + (end_ - f_ - 1);
    for (std::size_t p = old_after; p < t_.child_pool_.size(); ++p)
      n.child_pool_[static_cast<std::size_t>(static_cast<std::int64_t>(p) + d_)] = moved(t_.child_pool_[p]);
  }

  // The old tree keeps its names for readers still holding it: the names of
  // the folders outside the subtree are copied, the fresh ones taken over.
  void names(Tree& n) {
    std::vector<std::uint32_t> length(t_.folders_.size(), 0);
    for (NodeId id = 1; id < t_.size(); ++id) {
      if (inside(id)) continue;
      const Node& node = t_.nodes_[id];
      std::uint32_t& l = length[t_.nodes_[node.parent].folder];
      l = std::max(l, node.name_offset + node.name_length);
    }
    n.name_chunks_.resize(n.folders_.size());
    auto copy = [&](std::size_t from, std::size_t to) {
      if (length[from] == 0 || !t_.name_chunks_[from]) return;
      auto chunk = std::make_unique<char[]>(length[from]);
      std::memcpy(chunk.get(), t_.name_chunks_[from].get(), length[from]);
      n.name_chunks_[to] = std::move(chunk);
    };
    for (std::size_t k = 0; k < folder_index_; ++k) copy(k, k);
    for (std::size_t k = 0; k < s_.name_chunks_.size(); ++k)
      n.name_chunks_[folder_index_ + k] = std::move(s_.name_chunks_[k]);
    for (std::size_t k = old_folder_end(); k < t_.folders_.size(); ++k)
      copy(k, static_cast<std::size_t>(static_cast<std::int64_t>(k) + df_));
    auto root = std::make_unique<char[]>(t_.root_name_length_ + 1);
    std::memcpy(root.get(), t_.root_name_.get(), t_.root_name_length_);
    n.root_name_ = std::move(root);
    n.root_name_length_ = t_.root_name_length_;
  }

  void own_sizes(Tree& n) {
    if (t_.own_sizes_.empty() && s_.own_sizes_.empty()) return;
    n.own_sizes_.assign(n.folders_.size(), {0, 0});
    if (!t_.own_sizes_.empty()) {
      std::copy(t_.own_sizes_.begin(), t_.own_sizes_.begin() + folder_index_, n.own_sizes_.begin());
      for (std::size_t k = old_folder_end(); k < t_.own_sizes_.size(); ++k)
        n.own_sizes_[static_cast<std::size_t>(static_cast<std::int64_t>(k) + df_)] = t_.own_sizes_[k];
    }
    for (std::size_t k = 0; k < s_.own_sizes_.size(); ++k) n.own_sizes_[folder_index_ + k] = s_.own_sizes_[k];
  }

  // The names of one file are grouped again by inode, so that a file named
  // inside and outside the folder counts once; settle_links then gives its
  // size to its lowest attached name.
  void links(Tree& n) {
    for (const LinkedName& l : t_.links_) {
      if (inside(l.id)) continue;
      LinkedName kept = l;
      kept.id = moved(l.id);
      n.links_.push_back(kept);
    }
    for (const LinkedName& l : s_.links_) {
      LinkedName fresh = l;
      fresh.id += f_;
      n.links_.push_back(fresh);
    }
    std::sort(n.links_.begin(), n.links_.end(),
              [](const LinkedName& a, const LinkedName& b) { return a.inode != b.inode ? a.inode < b.inode : a.id < b.id; });
    n.link_index_.reserve(n.links_.size());
    for (std::size_t i = 0; i < n.links_.size(); ++i) n.link_index_.emplace_back(n.links_[i].id, static_cast<std::uint32_t>(i));
    std::sort(n.link_index_.begin(), n.link_index_.end());
    if (s_.size() > 0 && (s_.nodes_[0].flags & kHoldsLinks)) {
      for (NodeId at = n.nodes_[f_].parent; at != kNoNode; at = n.nodes_[at].parent) n.nodes_[at].flags |= kHoldsLinks;
    }
  }

  void wide_other(Tree& n) {
    for (const auto& [id, size] : t_.wide_other_)
      if (id < f_) n.wide_other_.emplace_back(id, size);
    for (const auto& [id, size] : s_.wide_other_) n.wide_other_.emplace_back(id + f_, size);
    for (const auto& [id, size] : t_.wide_other_)
      if (id >= end_) n.wide_other_.emplace_back(moved(id), size);
  }

  // Both lists are largest first and, among equal sizes, higher id first;
  // the moves keep each list's order, so one merge orders them together.
  void largest(Tree& n) {
    std::vector<NodeId> kept;
    kept.reserve(t_.files_by_size_.size());
    for (NodeId id : t_.files_by_size_)
      if (!(id >= f_ && id < end_)) kept.push_back(moved(id));
    std::vector<NodeId> fresh(s_.files_by_size_.begin(), s_.files_by_size_.end());
    for (NodeId& id : fresh) id += f_;
    n.files_by_size_.resize(kept.size() + fresh.size());
    const Node* nodes = n.nodes_.data();
    std::merge(kept.begin(), kept.end(), fresh.begin(), fresh.end(), n.files_by_size_.begin(),
               [nodes](NodeId a, NodeId b) {
                 const std::uint64_t sa = nodes[a].size, sb = nodes[b].size;
                 return sa != sb ? sa > sb : a > b;
               });
  }

  void excluded(Tree& n) {
    if (!t_.excluded) return;
    auto out = std::make_shared<ExcludedEntries>();
    out->patterns = t_.excluded->patterns;
    out->caches = t_.excluded->caches;
    auto add = [&](const ExcludedEntry& e, NodeId parent) {
      ExcludedEntry copy = e;
      copy.parent = parent;
      out->bytes = saturating_add(out->bytes, copy.size);
      out->entries.push_back(std::move(copy));
    };
    for (const ExcludedEntry& e : t_.excluded->entries)
      if (e.parent < f_) add(e, e.parent);
    if (s_.excluded)
      for (const ExcludedEntry& e : s_.excluded->entries) add(e, e.parent + f_);
    for (const ExcludedEntry& e : t_.excluded->entries)
      if (e.parent >= end_) add(e, moved(e.parent));
    out->count = out->entries.size();
    n.excluded = std::move(out);
  }

  // The folders above the new subtree count their attached children again,
  // exactly (no sum that stopped at the ceiling is trusted), and each sorts
  // its list again for the child's new size.
  void recount_ancestors(Tree& n) {
    for (NodeId at = n.nodes_[f_].parent; at != kNoNode; at = n.nodes_[at].parent) {
      Node& folder = n.nodes_[at];
      FolderData& data = n.folders_[folder.folder];
      const std::uint64_t own = n.own_size(at);
      std::uint64_t size = own, files = 0;
      CategoryTotals totals{};
      totals[static_cast<std::size_t>(Category::other)] = own;
      std::int64_t newest = -1;
      for (NodeId c : n.children(at)) {
        size = saturating_add(size, n.nodes_[c].size);
        files = saturating_add(files, n.files(c));
        const CategoryTotals t = n.totals(c);
        for (std::size_t i = 0; i < kCategoryCount; ++i) totals[i] = saturating_add(totals[i], t[i]);
        if (n.files(c) > 0) newest = std::max(newest, n.modified(c));
      }
      folder.size = size;
      data.files = files;
      data.totals = totals;
      data.newest = newest >= 0 ? newest : folder.modified;
      folder.category = static_cast<std::uint8_t>(dominant_category(totals));
      NodeId* kids = n.child_pool_.data() + data.first_child;
      const Node* nodes = n.nodes_.data();
      std::stable_sort(kids, kids + data.child_count, [nodes](NodeId a, NodeId b) { return nodes[a].size > nodes[b].size; });
    }
  }

  const Tree& t_;
  Tree& s_;
  NodeId f_;
  NodeId end_ = 0;
  std::int64_t d_ = 0;
  std::uint32_t folder_index_ = 0;
  std::uint32_t old_folders_ = 0;
  std::int64_t df_ = 0;
  std::uint32_t pool_ = 0;
};

std::uint64_t spliced_size(const Tree& tree, NodeId folder, std::uint64_t fresh_nodes) noexcept {
  return tree.size() - (subtree_end(tree, folder) - folder) + fresh_nodes;
}

SplicedTree splice_subtree(const Tree& tree, NodeId folder, Tree&& fresh) {
  return SubtreeSplicer(tree, folder, std::move(fresh)).run();
}

}  // namespace tallyroot
