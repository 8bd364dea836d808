#pragma once
// The node tree of one scan: a flat arena of fixed-size nodes addressed by id.

#include <cstdint>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "category.hpp"
#include "scanned.hpp"

namespace tallyroot {

using NodeId = std::uint32_t;
inline constexpr NodeId kNoNode = std::numeric_limits<NodeId>::max();

enum NodeFlag : std::uint8_t {
  kFolder = 1u << 0,
  kCloud = 1u << 1,
  kDenied = 1u << 2,
  kRemoved = 1u << 3,
};

// One folder or file. 48 bytes; a folder's totals and file count live out of
// line in Tree::folders_, and its children in Tree::child_pool_.
struct Node {
  std::uint64_t size = 0;
  std::int64_t modified = 0;
  const char* name = nullptr;       // raw bytes, not terminated; see name_length
  NodeId parent = kNoNode;
  std::uint32_t first_child = 0;    // offset of the child list in the child pool
  std::uint32_t child_count = 0;    // current length of the child list
  std::uint32_t folder = 0;         // index into the folder data (folders only)
  std::uint16_t name_length = 0;
  std::uint8_t category = static_cast<std::uint8_t>(Category::other);
  std::uint8_t flags = 0;

  bool is_folder() const noexcept { return flags & kFolder; }
  bool is_removed() const noexcept { return flags & kRemoved; }
};
static_assert(sizeof(Node) == 48);

struct FolderData {
  CategoryTotals totals{};
  std::uint64_t files = 0;
};

// The dominant category: the largest total; ties go to other when other is
// among them, and otherwise to the lowest index.
Category dominant_category(const CategoryTotals& totals) noexcept;

class Tree {
 public:
  Tree() = default;
  Tree(Tree&&) noexcept = default;
  Tree& operator=(Tree&&) noexcept = default;
  Tree(const Tree&) = delete;
  Tree& operator=(const Tree&) = delete;

  std::size_t size() const noexcept { return nodes_.size(); }
  bool valid(NodeId id) const noexcept { return id < nodes_.size(); }

  const Node& node(NodeId id) const noexcept { return nodes_[id]; }
  Node& node(NodeId id) noexcept { return nodes_[id]; }

  std::string_view name(NodeId id) const noexcept {
    const Node& n = nodes_[id];
    return {n.name, n.name_length};
  }
  std::uint64_t files(NodeId id) const noexcept {
    const Node& n = nodes_[id];
    return n.is_folder() ? folders_[n.folder].files : 1;
  }
  // Six per-category byte totals; for a file only its own category's slot is set.
  CategoryTotals totals(NodeId id) const noexcept;

  std::span<const NodeId> children(NodeId id) const noexcept {
    const Node& n = nodes_[id];
    return {child_pool_.data() + n.first_child, n.child_count};
  }

  // Mutable access for removal and restore. A child list never grows beyond
  // the length it was built with: only former children are re-inserted.
  NodeId* child_data(NodeId id) noexcept { return child_pool_.data() + nodes_[id].first_child; }
  FolderData& folder_data(NodeId id) noexcept { return folders_[nodes_[id].folder]; }

  // Bytes held by the tree's own storage (nodes, child lists, folder data, names).
  std::size_t memory_bytes() const noexcept;

 private:
  friend Tree build_tree(ScannedDir&& root, std::string root_name, std::uint64_t file_count);
  friend class TreeBuilder;

  std::vector<Node> nodes_;
  std::vector<NodeId> child_pool_;
  std::vector<FolderData> folders_;
  std::vector<std::unique_ptr<char[]>> name_chunks_;
  std::unique_ptr<char[]> root_name_;
  std::size_t name_bytes_ = 0;
};

// Builds the tree from the walk's records in one depth-first pass. `root_name`
// is the scanned path as passed; `file_count` sizes the node array up front.
// The records are consumed.
Tree build_tree(ScannedDir&& root, std::string root_name, std::uint64_t file_count);

}  // namespace tallyroot
