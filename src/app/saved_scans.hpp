#pragma once
// The commands that save the current tree to a file and open a saved one.

#include <cstdint>
#include <memory>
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
//
// The file is read on a job thread while the caller waits for the answer; a
// newer open_scan, a start_scan or a cancel_scan cancels the read, which then
// answers kCancelledOpen and installs nothing.
Reply open_scan(const std::shared_ptr<AppState>& app, const std::string& path, bool apparent);

}  // namespace tallyroot
