#include "app/trash_ops.hpp"

#include <algorithm>
#include <chrono>
#include <unordered_set>
#include <utility>

#include "app/protected_places.hpp"
#include "queries.hpp"
#include "app/recycle_bin.hpp"
#include "removal.hpp"
#include "saturating.hpp"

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

// Where the node sits below the scanned folder, and what the scan saw of it.
TrashRequest request_for(const Tree& tree, NodeId id) {
  TrashRequest request;
  for (NodeId at = id; tree.node(at).parent != kNoNode; at = tree.node(at).parent) {
    request.place.names.emplace_back(tree.name(at));
  }
  std::reverse(request.place.names.begin(), request.place.names.end());
  request.place.root = std::string(tree.name(0));
  const Node& n = tree.node(id);
  request.seen = SeenItem{n.is_folder(), n.size, n.modified, tree.apparent(), 0};
  if (const LinkedName* linked = tree.linked(id)) {
    request.seen.size = linked->size;
    request.seen.inode = linked->inode;
  }
  return request;
}

}  // namespace

TrashOutcome trash_items(AppState& app, const std::vector<NodeId>& ids) {
  TrashOutcome out;
  Tree& tree = *app.tree;

  // Skipped paths with the position of their id, so that they can be
  // answered in the order of `ids`.
  std::vector<std::pair<std::size_t, std::string>> skipped;
  std::vector<std::pair<std::size_t, NodeId>> candidates;
  std::unordered_set<NodeId> listed;
  for (std::size_t i = 0; i < ids.size(); ++i) {
    const NodeId id = ids[i];
    auto path = node_path(tree, id);
    if (!path) continue;  // names no node: neither moved nor skipped
    // The root, a node already moved (or inside a moved folder: what is at
    // its path now is something else) and protected places are refused.
    if (id == 0 || tree.node(id).is_removed() || below_removed(tree, id) ||
        is_protected_place(resolve_trash_path(*path))) {
      skipped.emplace_back(i, std::move(*path));
      continue;
    }
    if (!listed.insert(id).second) continue;  // the same id twice
    candidates.emplace_back(i, id);
  }
  std::vector<std::pair<std::size_t, NodeId>> moves;
  std::vector<TrashRequest> requests;
  for (const auto& [index, id] : candidates) {
    if (inside_listed(tree, id, listed)) continue;
    moves.emplace_back(index, id);
    requests.push_back(request_for(tree, id));
  }

  MoveOutcome moved;
  if (!requests.empty()) {
    moved = move_to_trash(requests);
    if (moved.error) {
      out.error = std::move(moved.error);
      return out;
    }
  }

  // Items the disk no longer holds as the scan saw them were passed over.
  std::vector<bool> changed(moves.size(), false);
  for (std::size_t at : moved.changed) {
    changed[at] = true;
    skipped.emplace_back(moves[at].first, *node_path(tree, moves[at].second));
  }
  LastMove record{app.tree_generation, {}};
  // What leaves the tree's total, less the files that keep a name outside
  // the tree: a name of a file that keeps another name frees nothing. Names
  // still inside the tree take over the size as the moved ones leave.
  const WideSize total_before = uncapped_size(tree, 0);
  const bool linked = !tree.linked_names().empty();
  const std::uint64_t elsewhere_before = linked ? bytes_named_elsewhere(tree) : 0;
  auto entry = moved.moved.begin();
  for (std::size_t k = 0; k < moves.size(); ++k) {
    if (changed[k]) continue;
    const NodeId id = moves[k].second;
    remove_node(tree, id);
    record.items.push_back(MovedNode{id, std::move(*entry++)});
  }
  const WideSize total_after = uncapped_size(tree, 0);
  const WideSize gone = total_before - std::min(total_before, total_after);
  const std::uint64_t left = capped(gone);
  const std::uint64_t kept = elsewhere_before - std::min(elsewhere_before, linked ? bytes_named_elsewhere(tree) : 0);
  out.result.freed = left - std::min(left, kept);
  out.result.count = record.items.size();
  out.result.stays_on_disk = out.result.count > 0;
  record.freed = out.result.freed;
  record.at = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  std::stable_sort(skipped.begin(), skipped.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (auto& [index, path] : skipped) out.result.skipped.push_back(std::move(path));
  {
    std::lock_guard record_lock(app.last_move_mutex);
    app.last_move = std::move(record);
  }
  return out;
}

LastMoveSummary last_move(AppState& app, std::size_t names) {
  std::lock_guard record_lock(app.last_move_mutex);
  const LastMove& record = app.last_move;
  LastMoveSummary out;
  out.items = record.items.size();
  out.freed = record.freed;
  out.at = record.at;
  for (std::size_t i = 0; i < record.items.size() && i < names; ++i) {
    const ItemPlace& place = record.items[i].entry.place;
    out.names.push_back(place.names.empty() ? place.root : place.names.back());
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

  std::vector<TrashedItem> entries;
  entries.reserve(record.items.size());
  for (const MovedNode& m : record.items) entries.push_back(m.entry);
  RestoreOutcome restored = restore_from_trash(entries);
  if (restored.error) {
    // Nothing came back: the record stays, so that the undo can be tried
    // again once whatever stood in the way is gone.
    std::lock_guard record_lock(app.last_move_mutex);
    if (app.last_move.items.empty()) app.last_move = std::move(record);
    out.error = std::move(restored.error);
    return out;
  }

  {
    std::unique_lock tree_lock(app.tree_mutex);
    // The ids belong to the tree of the move; a tree installed since then
    // has ids of its own.
    if (app.tree && app.tree_generation == record.generation) {
      std::vector<NodeId> back;
      for (const MovedNode& m : record.items)
        if (place_exists(m.entry.place)) back.push_back(m.id);
      restore_nodes(*app.tree, back);
    }
  }
  out.restored = restored.restored;
  return out;
}

}  // namespace tallyroot
