#pragma once
// The subfolders of one folder, for the browser mode's folder dialog: names
// only, read-only, capped.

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

struct FolderListing {
  std::string path;                  // raw bytes: the folder that was read
  std::vector<Subfolder> folders;    // sorted, at most the cap
  bool more = false;                 // folders beyond the cap were left out
};

struct FolderListOutcome {
  std::optional<FolderListing> listing;
  std::string error;  // set when listing is empty
};

inline constexpr std::size_t kMaxSubfolders = 2000;
inline constexpr std::string_view kFolderNotFound = "niet gevonden";
inline constexpr std::string_view kFolderDenied = "geen toegang";

// The page knows names only in their UTF-8 form, with U+FFFD for bytes that
// are not valid UTF-8. A path that names nothing as it stands has each
// missing component matched against the entries of its parent folder by that
// form; a component that matches exactly one entry is replaced by its raw
// name. Answers `path` unchanged when it exists or cannot be resolved.
std::string resolve_shown_path(const std::string& path);

// Lists the folders (and links to folders) directly inside `path`, after
// resolve_shown_path. Sorted by name without regard to case.
FolderListOutcome list_subfolders(const std::string& path, std::size_t cap = kMaxSubfolders);

}  // namespace tallyroot
