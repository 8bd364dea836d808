#include "app/follow_commands.hpp"

#include "queries.hpp"

namespace tallyroot::handlers {

Reply set_follow_changes(CommandContext& c, const FollowArgs& a) {
  FollowChanges& follow = c.app->follow;
  follow.set_enabled(a.on, c.sink);
  if (!a.on || !c.slot.tree() || c.slot.read_only()) return ok("false");
  const std::optional<std::string> root = node_path(*c.slot.tree(), 0);
  const std::uint64_t scan_id = c.slot.generation();
  c.slot.release();
  if (!root) return ok("false");
  return ok(follow.follow(*root, scan_id) ? "true" : "false");
}

}  // namespace tallyroot::handlers
