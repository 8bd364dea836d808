#pragma once
// trash_items and undo_trash.

#include "app/command_table.hpp"

namespace tallyroot::handlers {

struct TrashArgs {
  std::vector<std::uint32_t> ids;
  std::uint64_t scan_id = 0;
  template <typename Fields>
  void fields(Fields& f) {
    f("ids", ids);
    f("scanId", scan_id);
  }
};

// trash_items {ids, scanId} → TrashResult; run with the tree slot held
// exclusively, the tree present, writable and the one `scanId` names.
Reply trash_items(CommandContext& c, const TrashArgs& a);
// undo_trash → the number of entries restored; the tree is not read-only.
Reply undo_trash(CommandContext& c, const NoArgs& a);

}  // namespace tallyroot::handlers
