#pragma once
// The folders that changed in a followed tree, scanned again: each batch the
// watch hands over (follow_changes.hpp) becomes folder refreshes
// (folder_refresh.hpp) of the tree shown now, and each one's answer goes to
// the page as "tree-refreshed", with the fields of refresh_folder's answer.
//
// A changed path names its folder in the tree, or the nearest folder above it
// that the tree holds; a folder below another of the batch goes with that
// one. A few folders are refreshed one by one; more than kFewRefreshes become
// one refresh of their nearest common folder when that is cheaper by the
// estimate below. Each refresh copies the whole tree, and its walk reads
// every entry of the folder, which costs about kWalkCost copies of a node.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/app_state.hpp"
#include "app/event_sink.hpp"

namespace tallyroot {

inline constexpr std::size_t kFewRefreshes = 4;
inline constexpr std::uint64_t kWalkCost = 16;

// The folders to refresh for the changed folders `changed` of `tree`
// (kNoNode entries are left out), highest id first, so that refreshing them
// in this order leaves the ids of the ones still to come as they are.
std::vector<NodeId> folders_to_refresh(const Tree& tree, std::vector<NodeId> changed);

// The attached folder of `tree` at `path`, or the nearest one above it;
// kNoNode for a path outside the tree's root.
NodeId nearest_folder(const Tree& tree, std::string_view path);

// Refreshes the folders at `paths` in the tree shown now, if it is still the
// followed one, taking turns with the user's refreshes (refresh_turns.hpp):
// a user's refresh that comes meanwhile goes first, and the batch is then
// planned again on the tree it made. Blocks until done.
void refresh_followed(AppState& app, EventSink& sink, const std::vector<std::string>& paths);

// Stops the walk of a followed refresh, if one runs now; it is not tried again
// once the tree is no longer followed.
void stop_followed_refresh(AppState& app);

// Connects the follow of `app` to the refreshes above; events go to `sink`.
void refresh_when_followed(AppState& app, std::shared_ptr<EventSink> sink);

}  // namespace tallyroot
