#pragma once
// Compact JSON encoding of every record that leaves the native side, with the
// keys in their fixed order. Names are raw file-system bytes; they are written
// as UTF-8 with U+FFFD in place of invalid sequences. The records belong to
// the modules that make them; only their encoding is here.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/folder_list.hpp"
#include "queries.hpp"

namespace tallyroot {

struct Drive;             // drives.hpp
struct TrashResult;       // trash_ops.hpp
struct ProgressSnapshot;  // scan_job.hpp
struct ScanDone;          // scan_job.hpp

// How a measure is named in JSON: "apparent" or "disk".
inline const char* measure_name(bool apparent) { return apparent ? "apparent" : "disk"; }

// A JSON string of `raw`: lossy UTF-8, with quotes, backslashes and control
// characters escaped.
void write_string(std::string& out, std::string_view raw);
void write_uint(std::string& out, std::uint64_t value);
void write_int(std::string& out, std::int64_t value);
void write_bool(std::string& out, bool value);

// A JSON array of `items`, each written by `write(out, item)`.
template <typename Range, typename Write>
void write_array(std::string& out, const Range& items, Write&& write) {
  out += '[';
  bool first = true;
  for (const auto& item : items) {
    if (!first) out += ',';
    first = false;
    write(out, item);
  }
  out += ']';
}

void write_item(std::string& out, const Item& item);
void write_items(std::string& out, const std::vector<Item>& items);
void write_view_node(std::string& out, const ViewNode& node);
void write_crumbs(std::string& out, const std::vector<Crumb>& crumbs);
void write_totals(std::string& out, const CategoryTotals& totals);
void write_drive(std::string& out, const Drive& drive);
void write_drives(std::string& out, const std::vector<Drive>& drives);
void write_trash_result(std::string& out, const TrashResult& result);
void write_progress(std::string& out, const ProgressSnapshot& progress);
void write_scan_done(std::string& out, const ScanDone& done);
// {"path","folders":[{"name","link","exact"}],"more"}; `exact` is false for a
// name that is not valid UTF-8 and is shown with U+FFFD.
void write_folder_listing(std::string& out, const FolderListing& listing);

}  // namespace tallyroot
