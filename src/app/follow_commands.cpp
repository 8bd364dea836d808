#include "app/follow_commands.hpp"

#include "app/follow_refresh.hpp"

namespace tallyroot::handlers {

Reply set_follow_changes(CommandContext& c, const FollowArgs& a) {
  // The lock goes before a watch is ended or started: ending one waits for
  // its thread, which may be handing folders to a refresh that needs the tree.
  const std::uint64_t scan_id = c.slot.tree() ? c.slot.generation() : 0;
  c.slot.release();
  FollowChanges& follow = c.app->follow;
  // What changes is scanned again, and the page hears of the new tree.
  refresh_when_followed(*c.app, c.sink);
  follow.set_enabled(a.on, c.sink);
  if (!a.on || scan_id == 0) return ok("false");
  return ok(follow.resume(scan_id) ? "true" : "false");
}

}  // namespace tallyroot::handlers
