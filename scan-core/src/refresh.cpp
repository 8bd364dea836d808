#include "refresh.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <iterator>
#include <limits>

#include "child_order.hpp"
#include "filter.hpp"
#include "largest_index.hpp"
#include "removal.hpp"
#include "saturating.hpp"
#include "splice_arrays.hpp"

namespace tallyroot {

using splicing::splice_range;

// Splices array by array. Every array of the tree is laid out in pre-order,
// so each one is its part before the folder's subtree, the fresh tree's
// array, and its part after the subtree, with the ids, folder indices and
// child-pool offsets in the last part moved by the difference. The target is
// either an empty tree (the old one is read and left as it was) or the old
// tree itself, changed in place: then every figure of the old tree that is
// still needed is read before its array is changed.
class SubtreeSplicer {
 public:
  SubtreeSplicer(Tree& target, const Tree& old, NodeId folder, Tree&& fresh)
      : n_(target), t_(old), s_(fresh), f_(folder), in_place_(&target == &old) {
    end_ = subtree_end(t_, f_);
    d_ = static_cast<std::int64_t>(s_.size()) - (end_ - f_);
    fi_ = t_.nodes_[f_].folder;
    std::uint32_t folders = 0;
    for (NodeId id = f_; id < end_; ++id) folders += t_.nodes_[id].is_folder() ? 1 : 0;
    old_folders_ = folders;
    old_folder_total_ = t_.folders_.size();
    df_ = static_cast<std::int64_t>(s_.folders_.size()) - old_folders_;
    pool_ = t_.folders_[fi_].first_child;
    for (NodeId at = t_.nodes_[f_].parent; at != kNoNode; at = t_.nodes_[at].parent) ancestors_.push_back(at);
  }

  Splice run() {
    const bool filtered = t_.filter_ != nullptr;
    FilterSums old_top;
    if (filtered) old_top = t_.filter_->folders[fi_];
    names();
    nodes();
    folders();
    pool();
    own_sizes();
    wide_other();
    largest();
    links();
    excluded();
    if (!in_place_) n_.apparent_ = t_.apparent_;
    recount_ancestors();
    if (filtered) filter(old_top);
    if (!n_.links_.empty()) {
      // Moving a size between names changes folders anywhere in the tree.
      settle_links(n_);
      n_.orders_->clear();
    } else {
      std::vector<NodeId> changed = ancestors_;
      changed.push_back(f_);
      n_.orders_->carry_from(*t_.orders_, f_, end_, d_, changed);
    }
    // Past 4 GiB of names the starts' high parts are found again.
    if (n_.names_.size() > std::numeric_limits<std::uint32_t>::max() || !t_.name_wraps_.empty())
      n_.find_name_wraps(n_.names_.size());
    return {f_, end_, static_cast<NodeId>(f_ + s_.size())};
  }

 private:
  NodeId moved(NodeId id) const {
    return id != kNoNode && id >= end_ ? static_cast<NodeId>(std::int64_t{id} + d_) : id;
  }
  bool inside(NodeId id) const { return id > f_ && id < end_; }
  std::size_t fresh_size() const { return s_.size(); }

  void nodes() {
    const NodeId end = end_;
    const auto d = static_cast<NodeId>(d_);  // unsigned wrap-around adds a negative difference
    const auto df = static_cast<std::uint32_t>(df_);
    splice_range(n_.nodes_, t_.nodes_, f_ + 1, end_ - f_ - 1, fresh_size() - 1, [end, d, df](Node v) {
      v.parent += v.parent >= end ? d : 0;
      v.folder += v.is_folder() ? df : 0;
      return v;
    });
    Node& top = n_.nodes_[f_];  // keeps its name and place
    const Node& fresh = s_.nodes_[0];
    top.size = fresh.size;
    top.modified = fresh.modified;
    top.category = fresh.category;
    top.flags = fresh.flags;
    Node* out = n_.nodes_.data() + f_;
    for (NodeId i = 1; i < s_.size(); ++i) {
      Node node = s_.nodes_[i];
      node.parent += f_;
      if (node.is_folder()) node.folder += fi_;
      out[i] = node;
    }
  }

  void folders() {
    const auto d = static_cast<std::uint32_t>(d_);
    splice_range(n_.folders_, t_.folders_, fi_ + 1, old_folders_ - 1, s_.folders_.size() - 1, [d](FolderData v) {
      v.first_child += d;
      return v;
    });
    for (std::size_t k = 0; k < s_.folders_.size(); ++k) {
      FolderData data = s_.folders_[k];
      data.first_child += pool_;
      n_.folders_[fi_ + k] = data;
    }
  }

  // Each folder's list keeps the room it was built with, so that removed
  // children can go back: the subtree's lists take `size - 1` slots. Of the
  // lists before the subtree's, only the folders above it list ids after it.
  void pool() {
    const auto d = static_cast<NodeId>(d_);
    splice_range(n_.child_pool_, t_.child_pool_, pool_, end_ - f_ - 1, fresh_size() - 1,
                 [d](NodeId id) { return id + d; });
    NodeId* out = n_.child_pool_.data() + pool_;
    for (std::size_t p = 0; p < s_.child_pool_.size(); ++p) out[p] = s_.child_pool_[p] + f_;
    for (NodeId at : ancestors_) {
      const FolderData& data = n_.folders_[n_.nodes_[at].folder];
      NodeId* kids = n_.child_pool_.data() + data.first_child;
      for (std::uint32_t i = 0; i < data.child_count; ++i) kids[i] = moved(kids[i]);
    }
  }

  // The names run folder by folder in the folders' order, so the subtree's
  // are one range of the name array, replaced like the nodes: in place only
  // the names after it move; otherwise the old tree keeps its own for
  // readers still holding it.
  void names() {
    const std::uint64_t begin = t_.names_start(fi_), end = t_.names_start(fi_ + old_folders_);
    const std::size_t fresh = s_.names_.size();
    const auto delta = static_cast<std::uint32_t>(static_cast<std::uint64_t>(fresh) - (end - begin));
    splice_range(n_.names_, t_.names_, begin, end - begin, fresh, splicing::Same{});
    if (fresh > 0) std::memcpy(n_.names_.data() + begin, s_.names_.data(), fresh);
    splice_range(n_.name_start_, t_.name_start_, fi_, old_folders_, s_.folders_.size(),
                 [delta](std::uint32_t start) { return start + delta; });
    const auto low = static_cast<std::uint32_t>(begin);
    for (std::size_t k = 0; k < s_.folders_.size(); ++k) n_.name_start_[fi_ + k] = s_.name_start_[k] + low;
    if (!in_place_) {
      auto root = std::make_unique<char[]>(t_.root_name_length_ + 1);
      std::memcpy(root.get(), t_.root_name_.get(), t_.root_name_length_);
      n_.root_name_ = std::move(root);
      n_.root_name_length_ = t_.root_name_length_;
    }
  }

  void own_sizes() {
    if (t_.own_sizes_.empty() && s_.own_sizes_.empty()) return;
    using Sizes = decltype(n_.own_sizes_);
    Sizes zeros;
    if (t_.own_sizes_.empty()) zeros.assign(old_folder_total_, {0, 0});
    const Sizes& from = t_.own_sizes_.empty() ? zeros : t_.own_sizes_;
    splice_range(n_.own_sizes_, from, fi_, old_folders_, s_.folders_.size(), splicing::Same{});
    for (std::size_t k = 0; k < s_.folders_.size(); ++k)
      n_.own_sizes_[fi_ + k] = s_.own_sizes_.empty() ? std::pair<std::uint64_t, std::uint64_t>{0, 0} : s_.own_sizes_[k];
  }

  void wide_other() {
    const auto& old = t_.wide_other_;
    auto first_at = [&](NodeId id) {
      return static_cast<std::size_t>(
          std::lower_bound(old.begin(), old.end(), id, [](const auto& e, NodeId v) { return e.first < v; }) - old.begin());
    };
    const std::size_t lo = first_at(f_), hi = first_at(end_);
    const auto d = static_cast<NodeId>(d_);
    splice_range(n_.wide_other_, old, lo, hi - lo, s_.wide_other_.size(), [d](std::pair<NodeId, std::uint64_t> e) {
      e.first += d;
      return e;
    });
    for (std::size_t k = 0; k < s_.wide_other_.size(); ++k)
      n_.wide_other_[lo + k] = {s_.wide_other_[k].first + f_, s_.wide_other_[k].second};
  }

  // Both lists are largest first and, among equal sizes, higher id first;
  // the moves keep each list's order, so the fresh ids are merged into the
  // kept ones without a sort (largest_index.hpp).
  void largest() {
    std::vector<NodeId> fresh(s_.files_by_size_.begin(), s_.files_by_size_.end());
    for (NodeId& id : fresh) id += f_;
    merge_into_index(n_.files_by_size_, t_.files_by_size_, f_, end_, d_, fresh, &n_.nodes_[0]);
  }

  // The names of one file are grouped by inode, then id: the kept names and
  // the fresh ones are merged in that order, and the index by id is the old
  // one's part before the folder, the fresh one's, and the old part after.
  void links() {
    std::vector<LinkedName> old;
    std::vector<std::pair<NodeId, std::uint32_t>> old_index;
    if (in_place_) {
      old = std::move(n_.links_);
      old_index = std::move(n_.link_index_);
    } else {
      old = t_.links_;
      old_index = t_.link_index_;
    }
    std::vector<LinkedName> merged;
    merged.reserve(old.size() + s_.links_.size());
    std::vector<std::uint32_t> old_at(old.size(), 0), fresh_at(s_.links_.size(), 0);
    auto before = [](const LinkedName& a, const LinkedName& b) { return a.inode != b.inode ? a.inode < b.inode : a.id < b.id; };
    std::size_t i = 0, j = 0;
    auto next_kept = [&] {
      while (i < old.size() && inside(old[i].id)) ++i;
    };
    next_kept();
    while (i < old.size() || j < s_.links_.size()) {
      LinkedName fresh;
      if (j < s_.links_.size()) {
        fresh = s_.links_[j];
        fresh.id += f_;
      }
      LinkedName kept;
      if (i < old.size()) {
        kept = old[i];
        kept.id = moved(kept.id);
      }
      if (j == s_.links_.size() || (i < old.size() && before(kept, fresh))) {
        old_at[i++] = static_cast<std::uint32_t>(merged.size());
        merged.push_back(kept);
        next_kept();
      } else {
        fresh_at[j++] = static_cast<std::uint32_t>(merged.size());
        merged.push_back(fresh);
      }
    }
    std::vector<std::pair<NodeId, std::uint32_t>> index;
    index.reserve(merged.size());
    for (const auto& [id, at] : old_index)
      if (id < f_) index.emplace_back(id, old_at[at]);
    for (const auto& [id, at] : s_.link_index_) index.emplace_back(id + f_, fresh_at[at]);
    for (const auto& [id, at] : old_index)
      if (id >= end_) index.emplace_back(moved(id), old_at[at]);
    n_.links_ = std::move(merged);
    n_.link_index_ = std::move(index);
    if (s_.size() > 0 && (s_.nodes_[0].flags & kHoldsLinks)) {
      for (NodeId at : ancestors_) n_.nodes_[at].flags |= kHoldsLinks;
    }
  }

  void excluded() {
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
    n_.excluded = std::move(out);
  }

  // The folders above the new subtree count their attached children again,
  // exactly (no sum that stopped at the ceiling is trusted), and each sorts
  // its list again for the child's new size.
  void recount_ancestors() {
    Tree& n = n_;
    for (NodeId at : ancestors_) {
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

  // The filter's arrays are spliced like the tree's. The folders above take
  // off what the old subtree matched, as for a node moved away, and add what
  // the new one matches, as for a node put back (filter.hpp).
  void filter(const FilterSums& old_top) {
    const FilterState& from = *t_.filter_;
    if (f_ == 0) {
      n_.filter_ = compute_filter(n_, from.spec);
      return;
    }
    FilterState* state = n_.filter_.get();
    if (!in_place_) {
      auto made = std::make_unique<FilterState>();
      made->spec = from.spec;
      made->folded = from.folded;
      made->glob = from.glob;
      made->shape = from.shape;
      made->literal = from.literal;
      state = made.get();
      n_.filter_ = std::move(made);
    }
    splice_range(state->marks, from.marks, f_ + 1, end_ - f_ - 1, fresh_size() - 1, splicing::Same{});
    std::fill_n(state->marks.begin() + f_ + 1, fresh_size() - 1, std::uint8_t{0});
    splice_range(state->folders, from.folders, fi_ + 1, old_folders_ - 1, s_.folders_.size() - 1, splicing::Same{});
    std::fill_n(state->folders.begin() + fi_ + 1, s_.folders_.size() - 1, FilterSums{});
    // The by-size list is read off the fresh index before the counts change.
    std::vector<NodeId> fresh_matches;
    state->folders[fi_] = old_top;
    {
      FolderData& parent = n_.folder_data(ancestors_.front());
      NodeId* kids = n_.child_data(ancestors_.front());
      NodeId* const end = kids + parent.child_count;
      NodeId* const at = std::find(kids, end, f_);
      const auto pos = at - kids;
      std::copy(at + 1, end, at);
      parent.child_count -= 1;
      filter_detach(n_, f_);
      std::copy_backward(kids + pos, kids + parent.child_count, kids + parent.child_count + 1);
      kids[pos] = f_;
      parent.child_count += 1;
    }
    state->folders[fi_] = FilterSums{};
    state->marks[f_] = 0;
    filter_attach(n_, f_);
    for (NodeId id : s_.files_by_size_)
      if (state->marks[id + f_] & kFileMatches) fresh_matches.push_back(id + f_);
    merge_into_index(state->by_size, from.by_size, f_, end_, d_, fresh_matches, &n_.nodes_[0]);
  }

  Tree& n_;
  const Tree& t_;
  Tree& s_;
  NodeId f_;
  bool in_place_;
  NodeId end_ = 0;
  std::int64_t d_ = 0;
  std::uint32_t fi_ = 0;
  std::uint32_t old_folders_ = 0;
  std::size_t old_folder_total_ = 0;
  std::int64_t df_ = 0;
  std::uint32_t pool_ = 0;
  std::vector<NodeId> ancestors_;  // of the folder, nearest first
};

std::uint64_t spliced_size(const Tree& tree, NodeId folder, std::uint64_t fresh_nodes) noexcept {
  return tree.size() - (subtree_end(tree, folder) - folder) + fresh_nodes;
}

SplicedTree splice_subtree(const Tree& tree, NodeId folder, Tree&& fresh) {
  SplicedTree out;
  out.splice = SubtreeSplicer(out.tree, tree, folder, std::move(fresh)).run();
  return out;
}

SplicedTree splice_subtree(Tree&& tree, NodeId folder, Tree&& fresh) {
  SplicedTree out;
  out.tree = std::move(tree);
  out.splice = SubtreeSplicer(out.tree, out.tree, folder, std::move(fresh)).run();
  return out;
}

}  // namespace tallyroot
