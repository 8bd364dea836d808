#pragma once
// The commands that save the current tree to a file and open a saved one.

#include <cstdint>
#include <string>
#include <string_view>

#include "app/command_table.hpp"
#include "app/scan_export.hpp"

namespace tallyroot {

// The bridge's text of a failed export: kExists, kNotFound, kDiskFull, or the
// system's own text.
std::string_view export_error_text(const ExportResult& result);

}  // namespace tallyroot

namespace tallyroot::handlers {

struct ExportArgs {
  std::string path;
  std::uint64_t scan_id = 0;
  template <typename Fields>
  void fields(Fields& f) {
    f("path", path);
    f("scanId", scan_id);
  }
  std::string_view invalid() const;  // kNotAbsolute for a relative path
};

// export_scan {path, scanId} → {path, bytes}: the current tree (scanned or
// opened) to the absolute `path`, which must not exist yet. Run with the tree
// slot held shared, the tree present and the one `scanId` names.
Reply export_scan(CommandContext& c, const ExportArgs& a);

// open_scan {path, apparent?} → the scan-done record with readOnly true:
// reads the file and installs its tree as a new, read-only generation; a
// running scan is cancelled and the last move forgotten. Nothing changes when
// the file cannot be read.
//
// The file is read on a job thread while the caller waits for the answer; a
// newer open_scan, a start_scan or a cancel_scan cancels the read, which then
// answers kCancelledOpen and installs nothing.
Reply open_scan(CommandContext& c, const PathArgs& a);

}  // namespace tallyroot::handlers
