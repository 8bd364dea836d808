#pragma once
// The commands that save the current tree to a file and open a saved one.

#include <cstdint>
#include <string>

#include "app_state.hpp"
#include "command_surface.hpp"

namespace tallyroot {

// export_scan {path, scanId} → {path, bytes}: the current tree (scanned or
// opened) to the absolute `path`, which must not exist yet.
Reply export_scan(AppState& app, const std::string& path, std::uint64_t scan_id);

// open_scan {path, apparent?} → the scan-done record with readOnly true:
// reads the file and installs its tree as a new, read-only generation; a
// running scan is cancelled and the last move forgotten. Nothing changes when
// the file cannot be read.
Reply open_scan(AppState& app, const std::string& path, bool apparent);

}  // namespace tallyroot
