#pragma once
// The one platform seam of the scanner: reading one folder's listing.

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
  // The folder's own size (its entry, not what it lists) in the scan's
  // measure and in the other.
  std::uint64_t own_size = 0;
  std::uint64_t own_other = 0;
};

// A symbolic link found in a listing: never followed and never a node, but its own
// size counts in the size of the folder that lists it.
struct ListedSymlink {
  std::uint32_t name_offset = 0;  // in the listing's `symlink_names`
  std::uint16_t name_length = 0;
  std::uint64_t size = 0;
  std::uint64_t other = 0;
  std::int64_t modified = 0;
  std::uint64_t inode = 0;
  bool several_names = false;  // hard-linked: its size counts at one of its names only
};

struct Listing {
  bool apparent = false;    // the measure, set by the caller and kept across listings
  bool opened = false;      // false: the folder could not be opened at all
  bool broke_off = false;   // reading stopped at an error; what was read stays
  std::uint64_t bytes = 0;  // sum of the file sizes listed
  std::string names;        // names of the files, back to back
  std::string dir_names;    // names of the subfolders, back to back
  std::vector<ScannedFile> files;
  std::vector<PendingDir> dirs;
  std::vector<LinkedFile> links;  // files with more than one name, by index into `files`
  std::vector<std::uint32_t> other;  // parallel to `files`: the other measure (pack_other)
  std::vector<WideOther> wide_other;
  std::string symlink_names;         // names of the symbolic links, back to back
  std::vector<ListedSymlink> symlinks;

  // Empties it for the next folder, keeping the buffers; `apparent` stays.
  void clear() noexcept {
    opened = false;
    broke_off = false;
    bytes = 0;
    names.clear();
    dir_names.clear();
    files.clear();
    dirs.clear();
    links.clear();
    other.clear();
    wide_other.clear();
    symlink_names.clear();
    symlinks.clear();
  }
};

// Metadata of the scanned root, following links; `ok` is false when the path
// cannot be queried or is not a folder.
struct RootInfo {
  bool ok = false;
  std::int64_t modified = 0;
  std::uint64_t device = 0;
  std::uint64_t own_size = 0;  // the folder's own size in the scan's measure (`apparent`)
  std::uint64_t own_other = 0;
};
RootInfo stat_root(const std::string& path, bool apparent = false);

// Hands memory that the walk freed back to the system before the tree is
// built, so that the walk's scratch space does not add to the peak.
void release_free_memory();

// Keeps the allocator mapping large blocks (a tree's arrays) on their own for
// the rest of the process, so that they go back to the system when a tree is
// dropped instead of staying in the heap from scan to scan.
void keep_large_blocks_mapped();

// Lists one folder: files with size and time, subfolders on the same device
// (`device`) with their own sizes, links with theirs, mount points skipped. Never opens a file. Only the
// scanned root itself may be reached through a link (`follow_link`).
void list_folder(const std::string& path, std::uint64_t device, bool follow_link, Listing& out);

// Handles of open folders, for walks that open folders relative to each
// other instead of by their whole path. -1 stands for a folder that could not
// be opened; the functions taking one then fail in turn.
int open_folder(const std::string& path, bool follow_link);  // through a link at its end only when asked
int open_subfolder(int parent, const char* name);       // never through a link
int open_ancestor(int folder, std::size_t levels);      // the folder `levels` above
void close_folder(int folder);

struct FolderIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool operator==(const FolderIdentity&) const = default;
};
// False when the folder cannot be queried.
bool identify(int folder, FolderIdentity& out);

// As list_folder, for a folder already open; `opened` is false for -1. The
// folder stays open.
void list_open_folder(int folder, std::uint64_t device, Listing& out);

}  // namespace tallyroot
