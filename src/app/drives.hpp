#pragma once
// The drive list of the home screen: one entry per mount point of every local
// fixed or removable volume.

#include <cstdint>
#include <string>
#include <vector>

namespace tallyroot {

struct Drive {
  std::string path;   // raw bytes, the mount point
  std::string label;  // raw bytes, possibly empty
  std::uint64_t total = 0;
  std::uint64_t free = 0;  // what the user can still write
  bool removable = false;
  // Space in use, as df's Used counts it: total less every free block, those
  // kept for the system included.
  std::uint64_t used = 0;
  // Free blocks only the system may write (ext4's root reserve): free to no
  // one else, yet not in use. total = used + reserved + free where the file
  // system keeps no space of its own besides.
  std::uint64_t reserved = 0;
};

// Built anew on every call; never fails (a volume that cannot be queried is
// left out). Implemented per platform.
std::vector<Drive> list_drives();

// The common last steps: drops entries of 0 bytes and repeated paths (the
// first stays), then sorts by the UTF-8 bytes of the path.
std::vector<Drive> finish_drive_list(std::vector<Drive> found);

}  // namespace tallyroot
