#pragma once
// trash_items and undo_trash: moving nodes of the current tree to the trash
// and taking the last such move back.

#include <optional>
#include <string>
#include <vector>

#include "app_state.hpp"
#include "wire.hpp"

namespace tallyroot {

struct TrashOutcome {
  std::optional<std::string> error;  // "geen scan", "verouderde scan" or the trash's description
  TrashResult result;
};

struct UndoOutcome {
  std::optional<std::string> error;  // the trash's description
  std::uint64_t restored = 0;
};

// `scan_id` names the tree the ids belong to; ids of any other tree are
// refused with "verouderde scan" and nothing changes.
TrashOutcome trash_items(AppState& app, std::uint64_t scan_id, const std::vector<NodeId>& ids);
UndoOutcome undo_trash(AppState& app);

}  // namespace tallyroot
