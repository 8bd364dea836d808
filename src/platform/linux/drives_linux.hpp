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

struct Space {
  std::uint64_t total = 0;
  std::uint64_t free = 0;
};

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
