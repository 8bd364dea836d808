#pragma once
// How much the trash holds on one drive, in disk usage. One implementation
// per platform.

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace tallyroot {

// One trash folder on the drive and what it takes on the disk.
struct TrashFolder {
  std::string path;  // raw bytes
  std::uint64_t bytes = 0;
};

struct TrashUsage {
  std::vector<TrashFolder> folders;  // the folders measured, each once
  std::uint64_t bytes = 0;           // their sum
  // False when the measure stopped at the deadline (or at a folder nested
  // too deep): `bytes` is then what was counted so far, a lower bound.
  bool complete = true;
};

using Deadline = std::chrono::steady_clock::time_point;

// The trash of the file system mounted at `mount_point`: the user's own
// trash when it lives on that file system, and the file system's
// top-directory trash folders of this user. Never follows a link and never
// leaves the file system; every file counts once however many names it has.
TrashUsage trash_usage(const std::string& mount_point, Deadline deadline);

}  // namespace tallyroot
