#include "app/follow_commands.hpp"

#include "queries.hpp"

namespace tallyroot::handlers {

Reply set_follow_changes(CommandContext& c, const FollowArgs& a) {
  // What is followed is read under the tree slot's lock, and the lock goes
  // before a watch is ended or started: ending one waits for its thread, which
  // may be handing folders to a refresh that needs the tree.
  std::optional<std::string> root;
  if (c.slot.tree() && !c.slot.read_only()) root = node_path(*c.slot.tree(), 0);
  const std::uint64_t scan_id = c.slot.generation();
  c.slot.release();
  FollowChanges& follow = c.app->follow;
  follow.set_enabled(a.on, c.sink);
  if (!a.on || !root) return ok("false");
  return ok(follow.follow(*root, scan_id) ? "true" : "false");
}

}  // namespace tallyroot::handlers
