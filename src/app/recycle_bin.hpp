#pragma once
// The system's trash (the Recycle Bin), as the trash commands need it. One
// implementation per platform. Nothing here ever deletes a user's file: items
// are only moved into the trash and back out of it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tallyroot {

// One entry of the trash.
struct TrashEntry {
  std::string bin;   // opaque: which trash holds the entry
  std::string key;   // opaque: the entry's identity inside that trash
  std::string path;  // raw bytes: the absolute path it was deleted from
  std::int64_t deleted = 0;  // deletion time, seconds since 1970
};

struct TrashListing {
  std::optional<std::string> error;  // set when the trash could not be read
  std::vector<TrashEntry> entries;   // in listing order
};

// The form in which a node's path is handed to the trash and remembered for
// the undo: absolute, with its folder resolved. The item itself (a link, say)
// is not followed.
std::string resolve_trash_path(const std::string& path);

// Moves every path to the trash, all or nothing: when one item cannot be
// moved, the ones this call already moved are put back and the call fails.
// Answers nothing on success, else a description of what failed.
std::optional<std::string> move_to_trash(const std::vector<std::string>& paths);

// Every entry of the trashes this user can see.
TrashListing list_trash();

// Puts the entries back where they came from. Refuses the whole list, before
// moving anything, when two entries share a path or something exists at one
// of the paths. All or nothing like the move.
std::optional<std::string> restore_from_trash(const std::vector<TrashEntry>& entries);

// The form in which two paths are compared to find a trash entry: equal keys
// mean the same path, component by component, letter case significant.
std::string trash_path_key(std::string_view path);

// Whether anything (a file, a folder, a link) exists at `path`.
bool path_exists(const std::string& path);

}  // namespace tallyroot
