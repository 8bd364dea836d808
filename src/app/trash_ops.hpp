#pragma once
// trash_items and undo_trash: moving nodes of the current tree to the trash
// and taking the last such move back.

#include <optional>
#include <string>
#include <vector>

#include "app/app_state.hpp"

namespace tallyroot {

struct TrashResult {
  std::uint64_t count = 0;
  std::uint64_t freed = 0;
  std::vector<std::string> skipped;  // raw bytes
  // The moved items went to a trash on their own file system, so their bytes
  // stay on the disk until the trash is emptied. A move only ever renames an
  // item into the trash of its own file system, so this holds whenever
  // anything was moved.
  bool stays_on_disk = false;
};

struct TrashOutcome {
  std::optional<std::string> error;  // the trash's description
  TrashResult result;
};

struct UndoOutcome {
  std::optional<std::string> error;  // the trash's description
  std::uint64_t restored = 0;
};

// Moves the nodes `ids` of the current tree to the trash. The caller holds
// the tree slot exclusively for the whole call, with a tree in it that is
// not read-only and that the ids belong to.
TrashOutcome trash_items(AppState& app, const std::vector<NodeId>& ids);
// What the last move took away, for as long as it can be taken back: no
// items once a scan, a saved scan or an undo has ended the record.
struct LastMoveSummary {
  std::uint64_t items = 0;
  std::uint64_t freed = 0;
  std::int64_t at = 0;
  std::vector<std::string> names;  // raw bytes: the first few items' own names, in move order
};
LastMoveSummary last_move(AppState& app, std::size_t names);

// Takes the last move back. The caller holds no lock of the tree slot, and
// has made sure that the current tree is not read-only.
UndoOutcome undo_trash(AppState& app);

}  // namespace tallyroot
