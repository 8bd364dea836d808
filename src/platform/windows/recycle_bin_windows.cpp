// The Windows Recycle Bin through the shell: one file operation per call in
// each direction, checked against what the scan saw before and against the
// Recycle Bin's listing after, and undone when it did not go through whole.

#include <windows.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "path_join.hpp"
#include "wide_windows.hpp"
#include "platform/windows/shell_bin_windows.hpp"
#include "platform/windows/win_paths_windows.hpp"
#include "app/recycle_bin.hpp"
#include "utf8.hpp"

namespace tallyroot {
namespace {

using namespace windows_platform;

// Cloud placeholders: recalled on access or on open, or offline.
constexpr DWORD kCloud = 0x00400000 | 0x00040000 | FILE_ATTRIBUTE_OFFLINE;

// The place as one path.
std::string place_text(const ItemPlace& place) {
  std::string out = place.root;
  for (const std::string& name : place.names) join_path(out, name);
  return out;
}

bool exists(const std::string& path) { return GetFileAttributesW(long_path(path).c_str()) != INVALID_FILE_ATTRIBUTES; }

// Takes away the folders a failed restore made, innermost first. Only empty
// folders go: one that holds anything now stays.
void remove_made_folders(const std::vector<std::string>& made) {
  for (auto it = made.rbegin(); it != made.rend(); ++it) RemoveDirectoryW(long_path(*it).c_str());
}

// Every folder between the scanned folder and the item is a real folder, not
// a link or junction that could lead elsewhere since the scan.
bool reachable(const ItemPlace& place) {
  std::string at = place.root;
  for (std::size_t i = 0; i + 1 < place.names.size(); ++i) {
    join_path(at, place.names[i]);
    const DWORD a = GetFileAttributesW(long_path(at).c_str());
    if (a == INVALID_FILE_ATTRIBUTES || !(a & FILE_ATTRIBUTE_DIRECTORY) || (a & FILE_ATTRIBUTE_REPARSE_POINT)) return false;
  }
  return true;
}

std::uint64_t ticks(const FILETIME& t) { return (static_cast<std::uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime; }

// Whether what is at `path` now is what the scan saw.
bool matches(const SeenItem& seen, const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(long_path(path).c_str(), GetFileExInfoStandard, &data)) return false;
  const bool folder = data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY;
  const bool cloud = data.dwFileAttributes & kCloud;
  // The scan never lists a link or junction; a cloud placeholder is listed.
  if ((data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) && !cloud) return false;
  if (seen.folder) return folder;
  if (folder) return false;
  if (file_time_seconds(ticks(data.ftLastWriteTime)) != seen.modified) return false;
  const std::uint64_t size = (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  if (seen.size == size && seen.inode == 0) return true;
  if (cloud && seen.size == 0 && seen.inode == 0) return true;
  // Disk usage and the file's identity need the file itself (never its data).
  HANDLE h = CreateFileW(long_path(path).c_str(), FILE_READ_ATTRIBUTES,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                         FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  FILE_STANDARD_INFO standard{};
  BY_HANDLE_FILE_INFORMATION info{};
  const bool ok = GetFileInformationByHandleEx(h, FileStandardInfo, &standard, sizeof standard) &&
                  GetFileInformationByHandle(h, &info);
  CloseHandle(h);
  if (!ok) return false;
  const std::uint64_t index = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  if (seen.inode != 0 && index != seen.inode) return false;
  return seen.size == size || seen.size == static_cast<std::uint64_t>(standard.AllocationSize.QuadPart) ||
         (cloud && seen.size == 0);
}

bool same_path(const std::string& a, const std::string& b) { return comparison_form(a) == comparison_form(b); }

std::string paths_text(const std::vector<std::string>& paths) {
  std::string out;
  for (const std::string& p : paths) out += (out.empty() ? "" : ", ") + to_utf8_lossy(p);
  return out;
}

}  // namespace

bool place_exists(const ItemPlace& place) { return reachable(place) && exists(place_text(place)); }

MoveOutcome move_to_trash(const std::vector<TrashRequest>& requests) {
  MoveOutcome outcome;
  ComScope com;
  ShellBin before;
  if (auto error = before.read()) return MoveOutcome{std::move(error), {}, {}};
  std::set<std::string> known;
  for (const ShellEntry& e : before.entries()) known.insert(e.key);

  std::vector<std::size_t> moving;
  std::vector<std::string> paths;
  for (std::size_t i = 0; i < requests.size(); ++i) {
    const ItemPlace& place = requests[i].place;
    const std::string text = place_text(place);
    if (place.names.empty() || !reachable(place) || !matches(requests[i].seen, text)) {
      outcome.changed.push_back(i);
      continue;
    }
    moving.push_back(i);
    paths.push_back(resolve_trash_path(text));
  }
  if (paths.empty()) return outcome;

  std::optional<std::string> error = recycle_paths(paths);
  ShellBin after;
  if (auto listing = after.read(); listing && !error) error = listing;

  // Each item must be gone from its place and have a new entry of its own.
  std::set<std::string> claimed;
  std::vector<const ShellEntry*> found(paths.size(), nullptr);
  std::vector<std::string> missing;
  for (std::size_t k = 0; k < paths.size(); ++k) {
    const auto& entries = after.entries();
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
      if (known.count(it->key) || claimed.count(it->key) || !same_path(it->path, paths[k])) continue;
      found[k] = &*it;
      claimed.insert(it->key);
      break;
    }
    if (!found[k] || exists(paths[k])) missing.push_back(paths[k]);
  }
  if (!error && !missing.empty()) error = "not moved to the Recycle Bin: " + paths_text(missing);
  if (error) {
    // All or nothing: what went to the Recycle Bin comes back.
    std::vector<const ShellEntry*> back;
    std::vector<std::string> back_paths;
    for (std::size_t k = 0; k < paths.size(); ++k) {
      if (found[k] && !exists(paths[k])) {
        back.push_back(found[k]);
        back_paths.push_back(paths[k]);
      }
    }
    if (!back.empty()) {
      if (auto failed = after.restore(back)) *error += "; still in the Recycle Bin: " + paths_text(back_paths);
    }
    return MoveOutcome{std::move(error), {}, {}};
  }
  for (std::size_t k = 0; k < paths.size(); ++k) {
    TrashedItem item;
    item.place = requests[moving[k]].place;
    item.path = paths[k];
    item.key = found[k]->key;
    outcome.moved.push_back(std::move(item));
  }
  return outcome;
}

TrashListing list_trash() {
  TrashListing listing;
  ComScope com;
  ShellBin bin;
  if (auto error = bin.read()) {
    listing.error = std::move(error);
    return listing;
  }
  for (const ShellEntry& e : bin.entries()) listing.entries.push_back(TrashEntry{{}, e.key, e.path, e.deleted});
  return listing;
}

RestoreOutcome restore_from_trash(const std::vector<TrashedItem>& items) {
  ComScope com;
  ShellBin bin;
  if (auto error = bin.read()) return {std::move(error), 0};
  // Everything that could refuse the restore is checked before anything
  // moves. Entries no longer in the Recycle Bin are passed over.
  std::vector<const ShellEntry*> chosen;
  std::set<std::wstring> targets;
  for (const TrashedItem& item : items) {
    const ShellEntry* entry = nullptr;
    for (const ShellEntry& e : bin.entries()) {
      if (e.key == item.key) entry = &e;
    }
    if (!entry) continue;
    if (!targets.insert(comparison_form(entry->path)).second) {
      return {"two entries would return to '" + to_utf8_lossy(entry->path) + "'", 0};
    }
    if (exists(entry->path) || exists(item.path)) {
      return {"cannot restore over '" + to_utf8_lossy(entry->path) + "': something is there", 0};
    }
    chosen.push_back(entry);
  }
  if (chosen.empty()) return {std::nullopt, 0};

  std::vector<std::string> made;  // the folders the entries went back into that had to be made
  std::optional<std::string> error = bin.restore(chosen, &made);
  std::vector<std::string> back, missing;
  for (const ShellEntry* e : chosen) (exists(e->path) ? back : missing).push_back(e->path);
  if (!error && !missing.empty()) error = "not restored: " + paths_text(missing);
  if (error) {
    // All or nothing: what came back goes to the Recycle Bin again, and the
    // folders made for it are taken away.
    if (!back.empty() && recycle_paths(back)) *error += "; already restored: " + paths_text(back);
    remove_made_folders(made);
    return {std::move(error), 0};
  }
  return {std::nullopt, chosen.size()};
}

}  // namespace tallyroot
