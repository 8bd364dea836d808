#pragma once
// refresh_folder: scanning one folder of the current tree again.

#include "app/command_table.hpp"

namespace tallyroot {
struct RefreshResult;
}

namespace tallyroot::handlers {

struct RefreshArgs {
  std::uint32_t id = 0;
  std::uint64_t scan_id = 0;
  template <typename Fields>
  void fields(Fields& f) {
    f("id", id);
    f("scanId", scan_id);
  }
};

// refresh_folder {id, scanId} → {scanId, id, end, shift, size, files,
// rootSize, rootFiles} once the folder's new subtree is in the tree: the
// answer of the new generation `scanId`. Old ids below `id` (those up to
// `end`, not included) name nothing any more, and the old ids from `end` on
// are now `shift` higher (or lower, for a negative shift). Runs apart: the
// walk may take long, and holds no lock of the tree slot while it goes.
Reply refresh_folder(CommandContext& c, const RefreshArgs& a);

// Writes the answer above, with "from": the scanId whose ids `id`, `end` and
// `shift` speak of (the one sent, or the newest a followed refresh made).
void write_refresh_reply(std::string& out, const RefreshResult& r);

}  // namespace tallyroot::handlers
