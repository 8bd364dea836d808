#pragma once
// The node tree of one scan: a flat arena of fixed-size nodes addressed by id.

#include <cstdint>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "category.hpp"
#include "excluded_entries.hpp"
#include "scanned.hpp"

namespace tallyroot {

// An allocator whose vectors leave new elements unwritten when they grow
// without a value: for arrays of plain records that are written element by
// element afterwards, so that no page is touched before it is needed.
template <class T>
struct UnwrittenAllocator : std::allocator<T> {
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);
  template <class U>
  struct rebind {
    using other = UnwrittenAllocator<U>;
  };
  UnwrittenAllocator() = default;
  template <class U>
  UnwrittenAllocator(const UnwrittenAllocator<U>&) noexcept {}
  template <class U>
  void construct(U*) noexcept {}
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};

using NodeId = std::uint32_t;
inline constexpr NodeId kNoNode = std::numeric_limits<NodeId>::max();

enum NodeFlag : std::uint8_t {
  kFolder = 1u << 0,
  kCloud = 1u << 1,
  kDenied = 1u << 2,
  kRemoved = 1u << 3,
  kLinked = 1u << 4,      // a file: one of several names of the same file
  kHoldsLinks = 1u << 5,  // a folder: some node below it is linked
};

// A name of a file with several names (hard links) in the tree. Of all
// names of one file, one carries its size in the sums; the others count 0.
// The carrier is the lowest id among the names that are attached (neither
// removed nor below a removed folder), so the choice is the same in every
// scan of the same tree and comes back after an undo.
struct LinkedName {
  std::uint64_t inode = 0;
  std::uint64_t size = 0;   // the file's size in the scan's measure
  NodeId id = kNoNode;
  std::uint32_t links = 0;  // the file's number of names when it was listed
  bool carries = false;
};

// One folder or file, 32 bytes. A folder's totals, file count and child list
// live out of line in its FolderData. A node's name lives among the names of
// the folder that lists it, at `name_offset` from their start.
struct Node {
  std::uint64_t size = 0;
  std::int64_t modified = 0;
  NodeId parent = kNoNode;
  std::uint32_t name_offset = 0;
  // A folder: index into its folder data. A file: its size in the other
  // measure, packed (pack_other; see Tree::other_size).
  std::uint32_t folder = 0;
  std::uint16_t name_length = 0;
  std::uint8_t category = static_cast<std::uint8_t>(Category::other);
  std::uint8_t flags = 0;

  bool is_folder() const noexcept { return flags & kFolder; }
  bool is_removed() const noexcept { return flags & kRemoved; }
};
static_assert(sizeof(Node) == 32);

struct FolderData {
  CategoryTotals totals{};
  std::uint64_t files = 0;
  // The newest modification of any attached file below; the folder's own
  // time (its node's `modified`) while it holds no file.
  std::int64_t newest = 0;
  std::uint32_t first_child = 0;  // offset of the child list in the child pool
  std::uint32_t child_count = 0;  // current length of the child list
};

// Folders of the walk's records by where their names lay there (their
// parent's `names` buffer, at their `name_offset`): the keys asked for,
// and the ids build_tree gave those folders (kNoNode until then).
using FolderKeys = std::unordered_map<const char*, NodeId>;

struct FilterState;
class OrderCache;

// The dominant category: the largest total; ties go to other when other is
// among them, and otherwise to the lowest index.
Category dominant_category(const CategoryTotals& totals) noexcept;

class Tree {
 public:
  Tree();
  ~Tree();
  Tree(Tree&&) noexcept;
  Tree& operator=(Tree&&) noexcept;
  Tree(const Tree&) = delete;
  Tree& operator=(const Tree&) = delete;

  std::size_t size() const noexcept { return nodes_.size(); }
  bool valid(NodeId id) const noexcept { return id < nodes_.size(); }

  const Node& node(NodeId id) const noexcept { return nodes_[id]; }
  Node& node(NodeId id) noexcept { return nodes_[id]; }

  std::string_view name(NodeId id) const noexcept {
    const Node& n = nodes_[id];
    if (n.parent == kNoNode) return {root_name_.get(), root_name_length_};
    return {names_.data() + names_start(nodes_[n.parent].folder) + n.name_offset, n.name_length};
  }
  // Bytes the names take: the name array and the folders' starts in it.
  std::size_t name_memory() const noexcept {
    return names_.capacity() + name_start_.capacity() * sizeof(std::uint32_t) + name_wraps_.capacity() * sizeof(NodeId);
  }
  std::uint64_t files(NodeId id) const noexcept {
    const Node& n = nodes_[id];
    return n.is_folder() ? folders_[n.folder].files : 1;
  }
  // A file's modification time; for a folder the newest of any file below
  // it (FolderData::newest).
  std::int64_t modified(NodeId id) const noexcept {
    const Node& n = nodes_[id];
    return n.is_folder() ? folders_[n.folder].newest : n.modified;
  }
  std::size_t folder_count() const noexcept { return folders_.size(); }
  // Six per-category byte totals; for a file only its own category's slot is set.
  CategoryTotals totals(NodeId id) const noexcept;

  // A folder's children, largest first; empty for a file.
  std::span<const NodeId> children(NodeId id) const noexcept {
    const Node& n = nodes_[id];
    if (!n.is_folder()) return {};
    const FolderData& d = folders_[n.folder];
    return {child_pool_.data() + d.first_child, d.child_count};
  }
  std::uint32_t child_count(NodeId id) const noexcept {
    const Node& n = nodes_[id];
    return n.is_folder() ? folders_[n.folder].child_count : 0;
  }

  // Mutable access for removal and restore. A child list never grows beyond
  // the length it was built with: only former children are re-inserted.
  NodeId* child_data(NodeId id) noexcept { return child_pool_.data() + folder_data(id).first_child; }
  FolderData& folder_data(NodeId id) noexcept { return folders_[nodes_[id].folder]; }

  // The measure of every size in the tree: false for disk usage, true for
  // the apparent size.
  bool apparent() const noexcept { return apparent_; }

  // A file's size in the measure the tree does not count by (the apparent
  // size in a disk-usage tree and the other way round); for a linked name the
  // file's whole size, as in LinkedName::size. For a folder: its own size in
  // that measure (0 unless the tree was read from a file that had it).
  std::uint64_t other_size(NodeId id) const noexcept;
  // A folder's own size in the tree's measure, included in its size: 0 for
  // a scan, which counts files alone.
  std::uint64_t own_size(NodeId id) const noexcept;
  // The size of a file as its own: for a linked name that counts 0 in the
  // sums, the file's size all the same.
  std::uint64_t file_size(NodeId id) const noexcept;

  // Every linked name, grouped by file (by inode, then by id).
  std::span<const LinkedName> linked_names() const noexcept { return links_; }
  std::span<LinkedName> linked_names() noexcept { return links_; }
  // The entry of a linked file's name, or null when `id` is not linked.
  const LinkedName* linked(NodeId id) const noexcept;

  // Files with bytes, largest first (see largest_index.hpp).
  std::span<const NodeId> files_by_size() const noexcept { return files_by_size_; }

  // What the scan's exclusion rules left out; null when it had none.
  std::shared_ptr<const ExcludedEntries> excluded;
  // The active filter's matching totals (filter.hpp), or null when none is.
  // Held out of line and only while a filter is active.
  const FilterState* filter() const noexcept { return filter_.get(); }
  FilterState* filter() noexcept { return filter_.get(); }
  void set_filter(std::unique_ptr<FilterState> filter) noexcept;

  // Child orders other than the built one, kept for folders with many
  // children (child_order.hpp). Safe to use under a shared lock.
  OrderCache& orders() const noexcept { return *orders_; }

 private:
  friend Tree build_tree(ScannedDir&& root, std::string root_name, bool apparent, FolderKeys* keys);
  friend class TreeBuilder;
  friend void index_files_by_size(Tree& tree);
  friend class SubtreeSplicer;

  std::vector<Node, UnwrittenAllocator<Node>> nodes_;
  std::vector<NodeId, UnwrittenAllocator<NodeId>> child_pool_;
  std::vector<FolderData, UnwrittenAllocator<FolderData>> folders_;
  // Where the names listed by folder `k` start in `names_`: every folder's
  // names back to back, in the folders' order, so folder k's run up to the
  // start of k + 1 (name_start_ has one entry more than there are folders).
  // The starts are kept in 32 bits; past 4 GiB of names, `name_wraps_` holds
  // each folder index at which the start passed another multiple of 2^32.
  std::uint64_t names_start(std::size_t folder) const noexcept {
    std::uint64_t start = name_start_[folder];
    if (!name_wraps_.empty()) start += names_high(folder) << 32;
    return start;
  }
  std::uint64_t names_high(std::size_t folder) const noexcept;
  // Fills name_wraps_ from the starts, which grow folder by folder by less
  // than 2^32 each.
  void find_name_wraps(std::uint64_t total);
  std::vector<char, UnwrittenAllocator<char>> names_;
  std::vector<std::uint32_t, UnwrittenAllocator<std::uint32_t>> name_start_;
  std::vector<NodeId> name_wraps_;
  std::unique_ptr<char[]> root_name_;
  std::size_t root_name_length_ = 0;
  bool apparent_ = false;
  std::vector<LinkedName> links_;
  std::vector<std::pair<NodeId, std::uint32_t>> link_index_;  // id to entry, ordered by id

  std::vector<NodeId> files_by_size_;
  std::vector<std::pair<NodeId, std::uint64_t>> wide_other_;  // files whose other size did not pack, by id
  std::unique_ptr<FilterState> filter_;
  std::unique_ptr<OrderCache> orders_;
  // Per folder data index: its own size in the tree's measure and in the
  // other; empty when every folder's is 0.
  std::vector<std::pair<std::uint64_t, std::uint64_t>> own_sizes_;
};

// Builds the tree from the walk's records, consuming them. `root_name` is the
// scanned path as passed. The arrays are sized exactly from the records. A
// folder's size, file count and totals are sums that stop at kSaturated
// (saturating.hpp) rather than wrap.
// `apparent` names the measure of the records' sizes. A file listed under
// several names counts once, at its lowest id; its other names count 0.
// `keys`, when given, gets the ids of the folders it asks for.
Tree build_tree(ScannedDir&& root, std::string root_name, bool apparent = false, FolderKeys* keys = nullptr);

}  // namespace tallyroot
