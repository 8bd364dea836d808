#include "app/drive_account.hpp"

#include <string_view>

#include "removal.hpp"
#include "saturating.hpp"

namespace tallyroot {
namespace {

// The node at `path` below the tree's root (whose name is the scanned path),
// reached name by name; nothing when the tree does not hold it.
std::optional<NodeId> node_at(const Tree& tree, std::string_view path) {
  std::string_view root = tree.name(0);
  while (root.size() > 1 && root.back() == '/') root.remove_suffix(1);
  if (root == "/") root = "";
  if (path.substr(0, root.size()) != root || path.size() <= root.size() || path[root.size()] != '/') return std::nullopt;
  std::string_view rest = path.substr(root.size());
  NodeId at = 0;
  while (!rest.empty()) {
    while (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
    if (rest.empty()) break;
    const std::string_view name = rest.substr(0, rest.find('/'));
    rest.remove_prefix(name.size());
    if (!tree.node(at).is_folder()) return std::nullopt;
    std::optional<NodeId> found;
    for (const NodeId child : tree.children(at)) {
      if (tree.name(child) == name) {
        found = child;
        break;
      }
    }
    if (!found) return std::nullopt;
    at = *found;
  }
  return at;
}

}  // namespace

DriveAccount account_drive(const Tree& tree, const DriveFacts& facts) {
  DriveAccount out;
  out.used = facts.used;
  out.apparent = tree.apparent();
  out.counted = capped(uncapped_size(tree, 0));
  for (NodeId id = 0; id < tree.size(); ++id) {
    const Node& node = tree.node(id);
    if (node.is_folder() && (node.flags & kDenied) && !node.is_removed()) ++out.denied;
  }
  out.below = facts.below;
  out.trash = facts.trash.bytes;
  out.trash_complete = facts.trash.complete;
  for (const TrashFolder& folder : facts.trash.folders) {
    const auto id = node_at(tree, folder.path);
    if (id && !tree.node(*id).is_removed()) out.trash_counted += capped(uncapped_size(tree, *id));
  }
  // The trash may hold less now than when the scan counted it (it was
  // emptied since): only what it holds beyond the count is added.
  const std::uint64_t beyond = out.trash - std::min(out.trash, out.trash_counted);
  const WideSize accounted = WideSize(out.counted) + beyond;
  if (accounted > out.used) {
    out.clamped = true;
    out.rest = 0;
  } else {
    out.rest = out.used - static_cast<std::uint64_t>(accounted);
  }
  return out;
}

}  // namespace tallyroot
