#pragma once
// The subfolders (and, when asked for, the regular files) of one folder, for
// the browser mode's file and folder dialogs: names only, read-only, capped.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tallyroot {

struct Subfolder {
  std::string name;    // raw bytes
  bool link = false;   // a symbolic link to a folder
};

struct ListedFile {
  std::string name;  // raw bytes
};

struct FolderListing {
  std::string path;                  // raw bytes: the folder that was read
  std::vector<Subfolder> folders;    // sorted, at most the cap
  // Regular files (and links to them), sorted, at most the cap; only when asked for.
  std::optional<std::vector<ListedFile>> files;
  bool more = false;                 // folders or files beyond the cap were left out
};

struct FolderListOutcome {
  std::optional<FolderListing> listing;
  std::string error;  // set when listing is empty: kNotFound, kNoAccess or the system's text
};

inline constexpr std::size_t kMaxSubfolders = 2000;

// The page knows names only in their UTF-8 form, with U+FFFD for bytes that
// are not valid UTF-8. A path that names nothing as it stands has each
// missing component matched against the entries of its parent folder by that
// form; a component that matches exactly one entry is replaced by its raw
// name. Answers `path` unchanged when it exists or cannot be resolved.
std::string resolve_shown_path(const std::string& path);

// Lists the folders (and links to folders) directly inside `path`, after
// resolve_shown_path, and with `with_files` its regular files as well, each
// list capped on its own. Sorted by name without regard to case.
FolderListOutcome list_subfolders(const std::string& path, std::size_t cap = kMaxSubfolders, bool with_files = false);

}  // namespace tallyroot
