/*
 * Answers per-node queries on a built tree by following a node's `folder` field into side arrays,
 * or by binary search in id-ordered tables where few nodes have an entry. Those searches rely on
 * build_tree having sorted the tables. Ids are mostly unchecked, so callers pass valid ones.
 */
#include "tree.hpp"

#include <algorithm>
#include <vector>

#include "child_order.hpp"
#include "filter.hpp"

namespace tallyroot {

Category dominant_category(const CategoryTotals& totals) noexcept {
  // Starting at other and moving only on a strictly larger total settles ties; all-zero totals
  // give other.
  std::size_t best = static_cast<std::size_t>(Category::other);
  for (std::size_t i = 0; i < kCategoryCount; ++i)
    if (totals[i] > totals[best]) best = i;
  return static_cast<Category>(best);
}

Tree::Tree() : orders_(std::make_unique<OrderCache>()) {}
// Defined here because the unique_ptr members need FilterState and OrderCache complete.
Tree::~Tree() = default;
Tree::Tree(Tree&&) noexcept = default;
Tree& Tree::operator=(Tree&&) noexcept = default;

std::uint64_t Tree::names_high(std::size_t folder) const noexcept {
  // Counts the wraps at or before `folder`. With starts at 0, 3 and 5 GiB, name_wraps_ is {2}, so
  // folder 1 gets 0 and folder 2 gets 1.
  return static_cast<std::uint64_t>(std::upper_bound(name_wraps_.begin(), name_wraps_.end(), folder) - name_wraps_.begin());
}

void Tree::find_name_wraps(std::uint64_t total) {
  name_wraps_.clear();
  if (total <= std::numeric_limits<std::uint32_t>::max()) return;
  // A folder's names end where its entries' last name ends; the starts follow
  // from those lengths, so that a single folder holding more than 4 GiB of
  // names is placed right too.
  std::vector<std::uint64_t> length(folders_.size(), 0);
  // Starts at 1 because the root has no parent to index.
  for (NodeId id = 1; id < nodes_.size(); ++id) {
    const Node& n = nodes_[id];
    std::uint64_t& l = length[nodes_[n.parent].folder];
    l = std::max<std::uint64_t>(l, std::uint64_t{n.name_offset} + n.name_length);
  }
  std::uint64_t start = 0;
  for (std::size_t k = 0; k <= folders_.size(); ++k) {
    // An index is pushed once per multiple of 2^32 passed, so it may repeat.
    for (std::uint64_t high = name_wraps_.size() + 1; (start >> 32) >= high; ++high)
      name_wraps_.push_back(static_cast<NodeId>(k));
    if (k < folders_.size()) start += length[k];
  }
}

void Tree::set_filter(std::unique_ptr<FilterState> filter) noexcept {
  filter_ = std::move(filter);
  // Orders cached under the previous filter must not outlive it.
  orders_->clear();
}

const LinkedName* Tree::linked(NodeId id) const noexcept {
  if (id >= nodes_.size() || !(nodes_[id].flags & kLinked)) return nullptr;
  // links_ is grouped by inode, so the id lookup goes through link_index_.
  auto it = std::lower_bound(link_index_.begin(), link_index_.end(), id,
                             [](const auto& e, NodeId v) { return e.first < v; });
  if (it == link_index_.end() || it->first != id) return nullptr;
  return &links_[it->second];
}

std::uint64_t Tree::other_size(NodeId id) const noexcept {
  const Node& n = nodes_[id];
  if (n.is_folder()) return own_sizes_.empty() ? 0 : own_sizes_[n.folder].second;
  if (n.folder != kWideOther) return unpack_other(n.folder, apparent_);
  auto it = std::lower_bound(wide_other_.begin(), wide_other_.end(), id,
                             [](const auto& e, NodeId v) { return e.first < v; });
  return it != wide_other_.end() && it->first == id ? it->second : 0;
}

std::uint64_t Tree::own_size(NodeId id) const noexcept {
  const Node& n = nodes_[id];
  return n.is_folder() && !own_sizes_.empty() ? own_sizes_[n.folder].first : 0;
}

std::uint64_t Tree::file_size(NodeId id) const noexcept {
  if (const LinkedName* l = linked(id)) return l->size;
  return nodes_[id].size;
}

CategoryTotals Tree::totals(NodeId id) const noexcept {
  const Node& n = nodes_[id];
  if (n.is_folder()) return folders_[n.folder].totals;
  CategoryTotals t{};
  // A linked name that doesn't carry its file's size adds 0 here.
  t[n.category] = n.size;
  return t;
}

}  // namespace tallyroot
