#pragma once
// Writes a tree in ncdu's JSON export format (major version 1), streaming.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "tree.hpp"

namespace tallyroot {

struct ExportHeader {
  std::string progver;
  std::int64_t timestamp = 0;  // seconds since 1970
};

// Receives the text in pieces; false stops the export.
using ExportSink = std::function<bool(std::string_view)>;

// Writes every attached node of `tree` (removed ones and what lies below them
// are left out). Names go out as their raw bytes: `"` and `\` and control
// characters are escaped, everything else, invalid UTF-8 included, is written
// as it stands, as ncdu itself does. False when the sink refused a piece.
// The text is made in runs of `run_nodes` ids on several threads and handed
// to the sink in order, one run's text at a time; the text does not depend
// on the size of the runs.
inline constexpr std::uint32_t kExportRunNodes = 16384;
bool export_ncdu(const Tree& tree, const ExportHeader& header, const ExportSink& sink,
                 std::uint32_t run_nodes = kExportRunNodes);

// Appends `name` to `out` as a JSON string in that form.
void append_ncdu_string(std::string& out, std::string_view name);

}  // namespace tallyroot
