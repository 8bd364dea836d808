#pragma once
// Read-only, bounded queries on a tree. None takes a lock; callers hold the
// tree's shared lock while a query runs. With a filter active (filter.hpp)
// every query answers for the matching files: a folder's size, file count,
// totals, category and time are those of the matching files below it, and
// nodes without any match are left out of lists and views.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "child_order.hpp"
#include "tree.hpp"

namespace tallyroot {

inline constexpr std::uint32_t kMaxViewDepth = 8;
inline constexpr std::size_t kMaxViewChildren = 400;
inline constexpr double kMinViewRatio = 0.0005;
inline constexpr std::uint64_t kMaxChildrenPage = 2000;
inline constexpr std::uint64_t kMaxLargestFiles = 500;

struct Item {
  NodeId id = kNoNode;
  std::string_view name;  // raw bytes, owned by the tree
  std::uint64_t size = 0;
  std::uint64_t files = 0;
  bool is_dir = false;
  Category category = Category::other;
  std::int64_t modified = 0;
  bool cloud = false;
  bool denied = false;
  bool has_children = false;
};

struct ViewNode {
  Item item;
  std::vector<ViewNode> children;
  std::uint64_t rest_size = 0;
  std::uint32_t rest_count = 0;
};

struct Crumb {
  NodeId id = kNoNode;
  std::string_view name;
};

std::optional<Item> item_record(const Tree& tree, NodeId id);
std::optional<ViewNode> view_slice(const Tree& tree, NodeId id, std::uint32_t depth, double min_ratio);
// A page of the node's children in `key`'s order (child_order.hpp).
std::vector<Item> children_page(const Tree& tree, NodeId id, std::uint64_t offset, std::uint64_t limit,
                                SortKey key = SortKey::size, bool descending = true);
std::vector<Crumb> crumb_trail(const Tree& tree, NodeId id);
std::vector<Item> largest_files(const Tree& tree, NodeId id, std::uint64_t limit);
CategoryTotals category_totals(const Tree& tree, NodeId id);
// The node's full path (raw bytes; WTF-8 on Windows), joined with "/" below
// the scanned path ("\\" on Windows).
std::optional<std::string> node_path(const Tree& tree, NodeId id);

}  // namespace tallyroot
