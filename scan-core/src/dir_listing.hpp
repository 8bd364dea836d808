#pragma once
// The one platform seam of the scanner: reading one folder's listing.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "scanned.hpp"

namespace tallyroot {

// A subfolder found in a listing, to be walked next.
struct PendingDir {
  std::uint32_t name_offset = 0;  // in the listing's `dir_names`
  std::uint16_t name_length = 0;
  std::int64_t modified = 0;
  std::uint64_t device = 0;
};

// Where a folder to list is: its full path, and, while its parent is still
// open, the parent and the folder's name in it, which open quicker than the
// whole path.
struct FolderRef {
  const std::string& path;
  int parent_fd = -1;          // -1: open by path
  const char* name = nullptr;  // terminated; used with parent_fd
};

struct Listing {
  bool opened = false;      // false: the folder could not be opened at all
  bool broke_off = false;   // reading stopped at an error; what was read stays
  std::uint64_t bytes = 0;  // sum of the file sizes listed
  int fd = -1;              // the open folder when it was asked to stay open; the caller closes it
  std::string names;        // names of the files, back to back
  std::string dir_names;    // names of the subfolders, back to back
  std::vector<ScannedFile> files;
  std::vector<PendingDir> dirs;
};

// Metadata of the scanned root, following links; `ok` is false when the path
// cannot be queried or is not a folder.
struct RootInfo {
  bool ok = false;
  std::int64_t modified = 0;
  std::uint64_t device = 0;
};
RootInfo stat_root(const std::string& path);

// Hands memory that the walk freed back to the system before the tree is
// built, so that the walk's scratch space does not add to the peak.
void release_free_memory();

// Closes a folder that list_folder left open.
void close_folder(int fd);

// How many folders the walks of this process may keep open at once.
std::size_t open_folder_budget();

// Lists one folder: files with size and time, subfolders on the same device
// (`device`), links and mount points skipped. Never opens a file. Only the
// scanned root itself may be reached through a link (`follow_link`). With
// `keep_open` the opened folder stays open in `out.fd`, for opening its
// subfolders.
void list_folder(const FolderRef& where, std::uint64_t device, bool follow_link, bool keep_open, Listing& out);

}  // namespace tallyroot
