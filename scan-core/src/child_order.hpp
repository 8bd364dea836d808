#pragma once
// A folder's children in the order a list asks for: by size (the order the
// tree keeps), name, file count or modification time, either way round, and
// under the active filter only the children that match.
//
// Each key has its own direction and ties are broken so that the order is
// total; the other direction is that order read backwards:
//   size      largest first; equal sizes in the order the tree keeps them
//   name      A to Z by name_order
//   files     most files first; equal counts by name
//   modified  newest first; equal times by name
// Sizes, counts and times are those shown (under the filter, the matching
// ones).

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include "tree.hpp"

namespace tallyroot {

enum class SortKey : std::uint8_t { size, name, files, modified };

std::optional<SortKey> sort_key_named(std::string_view name) noexcept;
// True for the direction the key's order runs in by itself: descending for
// size, files and modified, ascending for name.
bool natural_descending(SortKey key) noexcept;

// Names as people sort them: ASCII letters without regard to case, runs of
// digits by their value (file2 before file10), and the raw bytes where that
// leaves two names equal. Negative, 0 or positive as for strcmp.
int name_order(std::string_view a, std::string_view b) noexcept;

// Lists of at least this many children are sorted once per key and kept
// (OrderCache); shorter ones are sorted for each page.
inline constexpr std::uint32_t kCachedOrderChildren = 4096;

// Sorted child lists of large folders, each in its key's own direction.
// Guarded by its own lock, as it fills under the tree's shared lock; emptied
// whenever the tree's sizes, children or filter change.
class OrderCache {
 public:
  using List = std::shared_ptr<const std::vector<NodeId>>;
  List find(NodeId folder, SortKey key) const;
  void keep(NodeId folder, SortKey key, List list);
  void clear();
  // The lists `from` holds once a subtree [first, end) of its tree has been
  // replaced and the ids after it moved by `shift`: a folder before `first`
  // keeps its list unless it is one of `dropped` (whose children changed),
  // one at or after `end` keeps it with every id moved, and the folders in
  // between lose theirs. `from` may be this cache.
  void carry_from(const OrderCache& from, NodeId first, NodeId end, std::int64_t shift,
                  const std::vector<NodeId>& dropped);

 private:
  static constexpr std::size_t kEntries = 8;
  struct Entry {
    NodeId folder;
    SortKey key;
    List list;
  };
  mutable std::mutex mutex_;
  std::vector<Entry> entries_;  // the newest last
};

// The shown children of `folder` in `key`'s order, descending or not: the
// window [offset, offset + limit). Costs the window alone for the tree's own
// order, and the list's length otherwise (a sort for the first page of a
// large list, a copy of the window after).
std::vector<NodeId> ordered_children(const Tree& tree, NodeId folder, SortKey key, bool descending,
                                     std::uint64_t offset, std::uint64_t limit);

// All shown children largest first (the order of the view).
OrderCache::List largest_first_children(const Tree& tree, NodeId folder);

}  // namespace tallyroot
