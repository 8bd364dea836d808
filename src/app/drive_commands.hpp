#pragma once
// The commands about what a drive holds beyond the scan: get_trash_usage,
// get_drive_account and open_trash.

#include <chrono>

#include "app/command_table.hpp"

namespace tallyroot::handlers {

// How long one call may spend measuring trash folders; a trash too large to
// measure in that time is answered as counted so far, marked incomplete.
inline constexpr std::chrono::milliseconds kTrashMeasureBudget{1500};

struct AccountArgs {
  std::uint64_t scan_id = 0;
  template <typename Fields>
  void fields(Fields& f) {
    f("scanId", scan_id);
  }
};

// get_trash_usage → [{path, bytes, complete}]: the trash on each drive of
// list_drives, in disk usage.
Reply get_trash_usage(CommandContext& c, const NoArgs& a);
// get_drive_account {scanId} → the account of the drive whose root the
// current scan is, or null for a scan of a folder, of a saved file, or
// where the platform cannot say; run with the tree slot held shared and the
// tree the one `scanId` names.
Reply get_drive_account(CommandContext& c, const AccountArgs& a);
// open_trash → null once the desktop's trash is being shown; the system's
// text when it cannot be.
Reply open_trash(CommandContext& c, const NoArgs& a);

}  // namespace tallyroot::handlers
