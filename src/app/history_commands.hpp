#pragma once
// The history's bridge commands: list_snapshots, compare_snapshot,
// get_changes, get_growth and clear_history; and how the scans reach it.

#include <optional>
#include <string>

#include "app/app_state.hpp"
#include "app/command_table.hpp"
#include "app/history_compare.hpp"

namespace tallyroot {

// Keeps snapshots below `data_folder` from now on; an empty folder keeps none.
void open_history(AppState& app, const std::string& data_folder);

// Queues the tree of generation `generation` for saving, if it is still the
// current one. Returns at once.
void save_to_history(AppState& app, std::uint64_t generation);

}  // namespace tallyroot

namespace tallyroot::handlers {

struct CompareArgs {
  std::uint64_t scan_id = 0;
  std::optional<std::string> key;  // null: no comparison from now on
  template <typename Fields>
  void fields(Fields& f) {
    f("scanId", scan_id);
    f("key", key);
  }
  // A tree read from a file has no history of its own, but its comparison
  // can still be cleared.
  bool refuses_read_only() const { return key.has_value(); }
};

struct ChangesArgs {
  IdList ids{kMaxChangeIds, {}};
  template <typename Fields>
  void fields(Fields& f) {
    f("ids", ids);
  }
};

struct GrowthArgs {
  std::uint64_t limit = 0;
  template <typename Fields>
  void fields(Fields& f) {
    f("limit", limit);
  }
};

// → [{key, time, size, files}], the snapshots of the current tree's root and
// measure but its own; [] for a tree read from a file.
Reply list_snapshots(CommandContext& c, const NoArgs& a);
// → {key, time, before, size, threshold}, or null when `key` is null. Run with the tree
// slot held shared, the tree present and the one `scanId` names.
Reply compare_snapshot(CommandContext& c, const CompareArgs& a);
// → parallel to `ids`: each folder's size in the baseline; "past" for one
// that grew past the snapshot's threshold since; null where nothing is known.
Reply get_changes(CommandContext& c, const ChangesArgs& a);
// → {grew, shrank, threshold}: the folders that changed most since the
// baseline, and the size under which its snapshot kept no folders.
Reply get_growth(CommandContext& c, const GrowthArgs& a);
// → {removed}: the number of snapshot files removed.
Reply clear_history(CommandContext& c, const NoArgs& a);

}  // namespace tallyroot::handlers
