#include "app/folder_refresh.hpp"

#include <filesystem>

#include "app/native_path.hpp"

#include "app/wire_errors.hpp"
#include "exclusions.hpp"
#include "largest_index.hpp"
#include "path_join.hpp"
#include "queries.hpp"
#include "removal.hpp"
#include "scanner.hpp"

namespace tallyroot {
namespace {

// What the walk needs to know of the folder, read under the shared lock.
struct Walk {
  std::shared_ptr<Tree> tree;  // the tree it is for: the splice goes into this one only
  std::string path;
  bool apparent = false;
  std::shared_ptr<const Exclusions> exclusions;
  ScanOptions options;
};

bool attached(const Tree& tree, NodeId id) { return !tree.node(id).is_removed() && !below_removed(tree, id); }

// True when `slot` holds the only reference to its tree, which may then be
// changed in place. Called with the slot's lock held exclusively, so no
// reader can take a new reference. The count is read by taking a reference
// of its own, whose update comes after every earlier holder's release in the
// count's order: the last reader's reads of the tree come before the changes.
bool sole_holder(const std::shared_ptr<Tree>& slot) {
  const std::shared_ptr<Tree> probe = slot;
  return probe.use_count() == 2;
}

std::optional<std::string_view> plan(AppState& app, NodeId id, std::uint64_t scan_id, Walk& walk) {
  std::shared_lock lock(app.tree_mutex);
  if (!app.tree) return kNoScan;
  if (scan_id != app.tree_generation) return kStaleScan;
  if (app.tree_read_only) return kReadOnlyScan;
  const Tree& tree = *app.tree;
  if (!tree.valid(id)) return kUnknown;
  if (!tree.node(id).is_folder()) return kNotFolder;
  if (!attached(tree, id)) return kNotFound;
  walk.tree = app.tree;
  walk.path = *node_path(tree, id);
  walk.apparent = tree.apparent();
  if (tree.excluded && (!tree.excluded->patterns.empty() || tree.excluded->caches)) {
    std::string error;
    auto rules = Exclusions::make({tree.excluded->patterns, tree.excluded->caches}, error);
    if (!rules) return kUnknown;  // they were compiled once for the scan: cannot happen
    walk.exclusions = std::make_shared<const Exclusions>(std::move(*rules));
  }
  unsigned level = 0;
  for (NodeId at = id; at != 0; at = tree.node(at).parent) ++level;
  // The scan listed no link as a folder: one put in the folder's place now
  // is not walked, so that nothing from elsewhere goes into the tree.
  walk.options.follow_root_link = id == 0;
  walk.options.root_length = tree.name(0).size();
  walk.options.root_level = level;
  // The rest of the tree stays: the folder's new subtree gets the room left.
  const std::uint64_t kept = tree.size() - (subtree_end(tree, id) - id);
  walk.options.max_entries = kMaxTreeEntries - kept;
  return std::nullopt;
}

}  // namespace

RefreshOutcome refresh_folder(AppState& app, NodeId id, std::uint64_t scan_id) {
  {
    std::lock_guard lock(app.job_mutex);
    if (app.refreshing) app.refreshing->cancel.store(true);  // the newest refresh goes on
  }
  RefreshTurns::Turn turn(app.refresh_turns, RefreshTurns::Kind::user);
  // A followed refresh may have come between the page's last answer and
  // this call: the id is carried over to the tree it made.
  std::uint64_t current = 0;
  {
    std::shared_lock lock(app.tree_mutex);
    current = app.tree_generation;
  }
  if (scan_id != current) {
    if (auto carried = app.refresh_turns.carry(id, scan_id, current)) {
      id = *carried;
      scan_id = current;
    }
  }
  return refresh_in_turn(app, id, scan_id, RefreshTurns::Kind::user);
}

RefreshOutcome refresh_in_turn(AppState& app, NodeId id, std::uint64_t scan_id, RefreshTurns::Kind kind) {
  const bool followed = kind == RefreshTurns::Kind::followed;
  RefreshOutcome out;
  Walk walk;
  if (auto why = plan(app, id, scan_id, walk)) {
    out.error = why;
    return out;
  }
  if (id != 0) {
    std::error_code ec;
    if (!std::filesystem::is_directory(std::filesystem::symlink_status(to_fs_path(walk.path), ec))) {
      out.error = kNotFound;  // gone, or no longer a folder of its own
      return out;
    }
  }
  auto state = std::make_shared<ScanState>();
  state->apparent = walk.apparent;
  state->exclusions = walk.exclusions;
  {
    std::lock_guard lock(app.job_mutex);
    app.refreshing = state;
    app.refreshing_followed = followed;
    // A user's refresh that came while this one planned goes first.
    if (followed && app.refresh_turns.user_waiting()) state->cancel.store(true);
  }
  ScanOutcome scanned = scan_path_with(walk.path, *state, walk.options);
  {
    std::lock_guard lock(app.job_mutex);
    if (app.refreshing == state) app.refreshing.reset();
  }
  switch (scanned.status) {
    case ScanStatus::not_found:
      out.error = kNotFound;
      return out;
    case ScanStatus::cancelled:
      out.error = kCancelledOpen;
      return out;
    case ScanStatus::too_many:
      out.error = kTooManyEntries;
      return out;
    case ScanStatus::finished:
      break;
  }
  // A folder that can no longer be listed keeps what the tree knew of it.
  if (scanned.tree->node(0).flags & kDenied) {
    out.error = kNoAccess;
    return out;
  }

  std::shared_ptr<Tree> previous;
  bool in_place = false;
  {
    std::unique_lock lock(app.tree_mutex);
    // A new scan, a saved scan or another refresh installed a tree meanwhile;
    // a trash move may have taken the folder away.
    if (app.tree != walk.tree || app.tree_generation != scan_id) {
      out.error = kStaleScan;
      return out;
    }
    if (!attached(*app.tree, id)) {
      out.error = kNotFound;
      return out;
    }
    walk.tree.reset();
    in_place = sole_holder(app.tree);
    SplicedTree spliced = in_place ? splice_subtree(std::move(*app.tree), id, std::move(*scanned.tree))
                                   : splice_subtree(*app.tree, id, std::move(*scanned.tree));
    const Tree& fresh = spliced.tree;
    out.result.splice = spliced.splice;
    out.result.size = fresh.node(id).size;
    out.result.files = fresh.files(id);
    out.result.root_size = fresh.node(0).size;
    out.result.root_files = fresh.files(0);
    previous = std::move(app.tree);
    app.tree = std::make_shared<Tree>(std::move(spliced.tree));
    out.result.from = scan_id;
    out.result.scan_id = ++app.tree_generation;
    std::lock_guard record_lock(app.last_move_mutex);
    if (app.last_move.generation == scan_id) {
      for (MovedNode& m : app.last_move.items) m.id = out.result.splice.moved(m.id);
      app.last_move.generation = out.result.scan_id;
    }
  }
  if (followed) app.refresh_turns.record(scan_id, out.result.scan_id, out.result.splice);
  // The watch of the tree goes on with the new one.
  app.follow.advanced(scan_id, out.result.scan_id);
  // The old tree goes here, outside the lock, unless a reader still holds it.
  // A tree changed in place dropped nothing but the walk's small arrays.
  previous.reset();
  if (!in_place) release_dropped_tree_memory();
  return out;
}

std::optional<FolderAt> find_folder(AppState& app, std::string_view path) {
  std::shared_lock lock(app.tree_mutex);
  if (!app.tree) return std::nullopt;
  const Tree& tree = *app.tree;
  std::string at(tree.name(0));
  NodeId id = 0;
  while (at != path) {
    NodeId next = kNoNode;
    std::string joined;
    for (NodeId c : tree.children(id)) {
      if (!tree.node(c).is_folder()) continue;
      joined = joined_path(at, tree.name(c));
      if (path.size() < joined.size() || path.compare(0, joined.size(), joined) != 0) continue;
      if (path.size() == joined.size() || path[joined.size()] == '/' || path[joined.size()] == '\\') {
        next = c;
        break;
      }
    }
    if (next == kNoNode) return std::nullopt;
    id = next;
    at = std::move(joined);
  }
  return FolderAt{id, app.tree_generation};
}

}  // namespace tallyroot
