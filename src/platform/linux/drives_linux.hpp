#pragma once
// The Linux drive list, with its questions to the system behind a probe so
// that the selection can be tested on mountinfo text.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/drives.hpp"
#include "mountinfo_linux.hpp"

namespace tallyroot::linux_platform {

// A file system's space as df -B1 shows it: Size, Avail and Used, and the
// free blocks kept for the system (Size − Used − Avail on most file systems).
struct Space {
  std::uint64_t total = 0;
  std::uint64_t free = 0;  // available to the user
  std::uint64_t used = 0;
  std::uint64_t reserved = 0;
};

// The space a statvfs answer describes, in bytes; counts that a file system
// reports out of order (more available than free, more free than blocks)
// give 0 rather than wrap.
Space space_from_statvfs(std::uint64_t blocks, std::uint64_t bfree, std::uint64_t bavail, std::uint64_t frsize);

struct DriveProbe {
  std::function<std::optional<Space>(const std::string& mount_point)> space;
  std::function<bool(const MountEntry& mount)> removable;
  std::function<std::string(const MountEntry& mount)> label;
};

// The probe that asks the running system (statvfs, sysfs, /dev/disk/by-label).
DriveProbe system_probe();

std::vector<Drive> drives_from_mounts(const std::vector<MountEntry>& mounts, const DriveProbe& probe);

// Undoes udev's \xNN escapes in the names of /dev/disk/by-label.
std::string unescape_udev_name(std::string_view name);

}  // namespace tallyroot::linux_platform
