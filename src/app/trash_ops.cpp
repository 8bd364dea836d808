#include "trash_ops.hpp"

#include <unordered_map>
#include <unordered_set>

#include "protected_places.hpp"
#include "queries.hpp"
#include "recycle_bin.hpp"
#include "removal.hpp"

namespace tallyroot {
namespace {

// True when an ancestor of `id` is itself on the move list: the item goes to
// the trash inside that folder, so it is neither moved nor counted on its own.
bool inside_listed(const Tree& tree, NodeId id, const std::unordered_set<NodeId>& listed) {
  for (NodeId at = tree.node(id).parent; at != kNoNode; at = tree.node(at).parent) {
    if (listed.count(at)) return true;
  }
  return false;
}

}  // namespace

TrashOutcome trash_items(AppState& app, const std::vector<NodeId>& ids) {
  TrashOutcome out;
  // Held for the whole call, the move included: the tree cannot change
  // between choosing the items and detaching them.
  std::unique_lock tree_lock(app.tree_mutex);
  if (!app.tree) {
    out.error = "geen scan";
    return out;
  }
  Tree& tree = *app.tree;

  std::vector<MovedNode> candidates;
  std::unordered_set<NodeId> listed;
  for (NodeId id : ids) {
    auto path = node_path(tree, id);
    if (!path) continue;  // names no node: neither moved nor skipped
    if (id == 0) {
      out.result.skipped.push_back(std::move(*path));
      continue;
    }
    std::string resolved = resolve_trash_path(*path);
    if (is_protected_place(resolved)) {
      out.result.skipped.push_back(std::move(*path));
      continue;
    }
    if (!listed.insert(id).second) continue;  // the same id twice
    candidates.push_back({id, std::move(resolved)});
  }
  std::vector<MovedNode> moves;
  moves.reserve(candidates.size());
  for (MovedNode& c : candidates) {
    if (!inside_listed(tree, c.id, listed)) moves.push_back(std::move(c));
  }

  if (!moves.empty()) {
    std::vector<std::string> paths;
    paths.reserve(moves.size());
    for (const MovedNode& m : moves) paths.push_back(m.path);
    if (auto error = move_to_trash(paths)) {
      out.error = std::move(error);
      out.result = {};
      return out;
    }
  }

  for (const MovedNode& m : moves) {
    const Node& n = tree.node(m.id);
    // Read before the removal, so that a folder counts with all it holds; a
    // node already detached (or inside a detached folder) counts nothing.
    if (!n.is_removed() && !below_removed(tree, m.id)) out.result.freed += n.size;
    remove_node(tree, m.id);
  }
  out.result.count = moves.size();
  {
    std::lock_guard record_lock(app.last_move_mutex);
    app.last_move = LastMove{app.tree_generation, std::move(moves)};
  }
  return out;
}

UndoOutcome undo_trash(AppState& app) {
  UndoOutcome out;
  LastMove record;
  {
    std::lock_guard record_lock(app.last_move_mutex);
    record = std::move(app.last_move);
    app.last_move = {};
  }
  if (record.items.empty()) return out;

  TrashListing listing = list_trash();
  if (listing.error) {
    out.error = std::move(listing.error);
    return out;
  }
  // For each remembered path the entry deleted last; on equal times the one
  // listed later. One pass over the listing, however full the trash is.
  std::unordered_map<std::string, const TrashEntry*> wanted;
  for (const MovedNode& m : record.items) wanted.emplace(trash_path_key(m.path), nullptr);
  for (const TrashEntry& e : listing.entries) {
    auto it = wanted.find(trash_path_key(e.path));
    if (it != wanted.end() && (!it->second || e.deleted >= it->second->deleted)) it->second = &e;
  }
  std::vector<TrashEntry> chosen;
  for (const MovedNode& m : record.items) {
    auto it = wanted.find(trash_path_key(m.path));
    if (it != wanted.end() && it->second) {
      chosen.push_back(*it->second);
      it->second = nullptr;  // the same path remembered twice is restored once
    }
  }
  if (!chosen.empty()) {
    if (auto error = restore_from_trash(chosen)) {
      out.error = std::move(error);
      return out;
    }
  }

  {
    std::unique_lock tree_lock(app.tree_mutex);
    // The ids belong to the tree of the move; a tree installed since then
    // has ids of its own.
    if (app.tree && app.tree_generation == record.generation) {
      for (const MovedNode& m : record.items) {
        if (path_exists(m.path)) restore_node(*app.tree, m.id);
      }
    }
  }
  out.restored = chosen.size();
  return out;
}

}  // namespace tallyroot
