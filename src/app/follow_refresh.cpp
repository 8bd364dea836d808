#include "app/follow_refresh.hpp"

#include <algorithm>

#include "app/folder_refresh.hpp"
#include "app/refresh_commands.hpp"
#include "app/wire_errors.hpp"
#include "largest_index.hpp"
#include "path_join.hpp"

namespace tallyroot {
namespace {

// A user's refresh or a new tree may stop a followed walk; the batch is
// planned again after it, but not without end.
constexpr int kAttempts = 8;

NodeId common_folder(const Tree& tree, NodeId a, NodeId b) {
  // Ids run in pre-order: the common folder of a and b (a < b) is the
  // nearest folder above b whose subtree holds a.
  NodeId at = b;
  while (at != 0 && !(at <= a && a < subtree_end(tree, at))) at = tree.node(at).parent;
  return at;
}

void send(EventSink& sink, std::string payload) {
  // A failure to send an event is ignored; the follow goes on.
  try {
    sink.emit("tree-refreshed", std::move(payload));
  } catch (...) {
  }
}

}  // namespace

std::vector<NodeId> folders_to_refresh(const Tree& tree, std::vector<NodeId> changed) {
  std::erase_if(changed, [&](NodeId id) { return id == kNoNode || !tree.valid(id); });
  std::sort(changed.begin(), changed.end());
  changed.erase(std::unique(changed.begin(), changed.end()), changed.end());
  std::vector<NodeId> kept;
  std::uint64_t walked = 0;  // nodes below the kept folders
  NodeId end = 0;
  for (NodeId id : changed) {
    if (!kept.empty() && id < end) continue;  // below the last kept folder
    kept.push_back(id);
    end = subtree_end(tree, id);
    walked += end - id;
  }
  if (kept.size() > kFewRefreshes) {
    const NodeId common = common_folder(tree, kept.front(), kept.back());
    const std::uint64_t nodes = tree.size();
    const std::uint64_t apart = kept.size() * nodes + kWalkCost * walked;
    const std::uint64_t together = nodes + kWalkCost * (subtree_end(tree, common) - common);
    if (together <= apart) kept.assign(1, common);
  }
  std::reverse(kept.begin(), kept.end());
  return kept;
}

NodeId nearest_folder(const Tree& tree, std::string_view path) {
  std::string at(tree.name(0));
  if (path.size() < at.size() || path.compare(0, at.size(), at) != 0) return kNoNode;
  NodeId id = 0;
  while (at != path) {
    NodeId next = kNoNode;
    std::string joined;
    for (NodeId c : tree.children(id)) {
      if (!tree.node(c).is_folder() || tree.node(c).is_removed()) continue;
      joined = joined_path(at, tree.name(c));
      if (path.size() < joined.size() || path.compare(0, joined.size(), joined) != 0) continue;
      if (path.size() == joined.size() || path[joined.size()] == '/' || path[joined.size()] == '\\') {
        next = c;
        break;
      }
    }
    if (next == kNoNode) break;
    id = next;
    at = std::move(joined);
  }
  return id;
}

void refresh_followed(AppState& app, EventSink& sink, const std::vector<std::string>& paths) {
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    RefreshTurns::Turn turn(app.refresh_turns, RefreshTurns::Kind::followed);
    std::uint64_t scan_id = app.follow.following();
    std::vector<NodeId> plan;
    {
      std::shared_lock lock(app.tree_mutex);
      // Another tree came, or following ended: nothing to do for this one.
      if (scan_id == 0 || !app.tree || app.tree_read_only || app.tree_generation != scan_id) return;
      std::vector<NodeId> changed;
      changed.reserve(paths.size());
      for (const std::string& path : paths) changed.push_back(nearest_folder(*app.tree, path));
      plan = folders_to_refresh(*app.tree, std::move(changed));
    }
    bool stopped = false;
    for (NodeId id : plan) {
      RefreshOutcome outcome = refresh_in_turn(app, id, scan_id, RefreshTurns::Kind::followed);
      // A folder gone from the disk: its parent holds the change.
      if (outcome.error == kNotFound && id != 0) {
        NodeId parent = kNoNode;
        {
          std::shared_lock lock(app.tree_mutex);
          if (app.tree && app.tree_generation == scan_id) parent = app.tree->node(id).parent;
        }
        if (parent != kNoNode) outcome = refresh_in_turn(app, parent, scan_id, RefreshTurns::Kind::followed);
      }
      if (outcome.error == kCancelledOpen) {
        stopped = true;
        break;
      }
      if (outcome.error) continue;
      std::string payload;
      handlers::write_refresh_reply(payload, outcome.result);
      send(sink, std::move(payload));
      scan_id = outcome.result.scan_id;
    }
    if (!stopped) return;
  }
}

void stop_followed_refresh(AppState& app) {
  std::lock_guard lock(app.job_mutex);
  if (app.refreshing && app.refreshing_followed) app.refreshing->cancel.store(true);
}

void refresh_when_followed(AppState& app, std::shared_ptr<EventSink> sink) {
  // The follow is a part of `app` and ends its watch before the rest goes.
  AppState* state = &app;
  app.follow.set_refresh(
      [state, sink](std::uint64_t, const std::vector<std::string>& paths) { refresh_followed(*state, *sink, paths); },
      [state] { stop_followed_refresh(*state); });
}

}  // namespace tallyroot
