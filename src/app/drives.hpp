#pragma once
// The drive list of the home screen: one entry per mount point of every local
// fixed or removable volume.

#include <vector>

#include "wire.hpp"

namespace tallyroot {

// Built anew on every call; never fails (a volume that cannot be queried is
// left out). Implemented per platform.
std::vector<Drive> list_drives();

// The common last steps: drops entries of 0 bytes and repeated paths (the
// first stays), then sorts by the UTF-8 bytes of the path.
std::vector<Drive> finish_drive_list(std::vector<Drive> found);

}  // namespace tallyroot
