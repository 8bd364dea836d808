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
bool export_ncdu(const Tree& tree, const ExportHeader& header, const ExportSink& sink);

// Appends `name` to `out` as a JSON string in that form.
void append_ncdu_string(std::string& out, std::string_view name);

}  // namespace tallyroot
