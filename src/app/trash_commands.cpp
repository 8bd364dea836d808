#include "app/trash_commands.hpp"

#include "app/trash_ops.hpp"
#include "app/wire.hpp"

namespace tallyroot::handlers {

Reply trash_items(CommandContext& c, const TrashArgs& a) {
  // The slot stays held for the whole move: the tree cannot change between
  // choosing the items and detaching them.
  TrashOutcome outcome = tallyroot::trash_items(*c.app, a.ids);
  if (outcome.error) return fail(*outcome.error);
  std::string out;
  write_trash_result(out, outcome.result);
  return ok(std::move(out));
}

Reply undo_trash(CommandContext& c, const NoArgs&) {
  // The restore takes the slot exclusively once the entries are back.
  c.slot.release();
  UndoOutcome outcome = tallyroot::undo_trash(*c.app);
  if (outcome.error) return fail(*outcome.error);
  std::string out;
  write_uint(out, outcome.restored);
  return ok(std::move(out));
}

Reply get_last_move(CommandContext& c, const NoArgs&) {
  constexpr std::size_t kNamesShown = 3;
  const LastMoveSummary move = last_move(*c.app, kNamesShown);
  if (move.items == 0) return ok("null");
  std::string out = "{\"items\":";
  write_uint(out, move.items);
  out += ",\"bytes\":";
  write_uint(out, move.freed);
  out += ",\"names\":";
  write_array(out, move.names, [](std::string& o, const std::string& name) { write_string(o, name); });
  out += ",\"at\":";
  write_int(out, move.at);
  out += '}';
  return ok(std::move(out));
}

}  // namespace tallyroot::handlers
