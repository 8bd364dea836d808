#pragma once
// refresh_folder: scanning one folder of the current tree again.

#include "app/command_table.hpp"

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

}  // namespace tallyroot::handlers
