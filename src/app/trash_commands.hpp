#pragma once
// trash_items, undo_trash and get_last_move.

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
// get_last_move → {items, bytes, names, at} of the move undo_trash would
// take back (names: the first three items'), or null when there is none.
Reply get_last_move(CommandContext& c, const NoArgs& a);

}  // namespace tallyroot::handlers
