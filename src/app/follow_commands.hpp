#pragma once
// The bridge command of the "follow changes" setting.

#include "app/command_table.hpp"

namespace tallyroot {

struct FollowArgs {
  bool on = false;
  template <typename Fields>
  void fields(Fields& f) {
    f("on", on);
  }
};

namespace handlers {

// Turns following on or off. On, the tree shown now, if it is a finished scan
// of the disk, is followed at once; the answer says whether a watch runs
// (false without a tree, for a saved scan, or where the folder cannot be
// watched).
Reply set_follow_changes(CommandContext& c, const FollowArgs& a);

}  // namespace handlers
}  // namespace tallyroot
