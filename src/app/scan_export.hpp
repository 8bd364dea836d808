#pragma once
// Saving a tree to a file in ncdu's export format, crash-safe: written to a
// temporary file beside the target, flushed to the disk, then moved to its
// name, which must not exist yet (not even as a link). The file gets the
// permissions the umask leaves of read and write for everyone.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "tree.hpp"

namespace tallyroot {

enum class ExportError { none, exists, no_folder, disk_full, other };

struct ExportResult {
  ExportError error = ExportError::none;
  std::string text;  // for a failure: "bestaat al", "niet gevonden", "schijf vol" or the system's text
  std::uint64_t bytes = 0;
};

// Checks, before any work, that `path` could be written: its folder exists
// and the file does not.
ExportResult check_export_target(const std::string& path);

// Writes `tree` to `path`. On failure nothing is left behind.
ExportResult export_scan_file(const Tree& tree, const std::string& path);

// Writes `tree` to an open descriptor (standard output).
ExportResult export_scan_fd(const Tree& tree, int fd);

// The export itself, piece by piece through `write`, which answers false when
// a piece could not be written; `bytes` grows by what was written. The file
// functions above are per platform.
bool stream_export(const Tree& tree, const std::function<bool(std::string_view)>& write, std::uint64_t& bytes);

}  // namespace tallyroot
