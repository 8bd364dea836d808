#pragma once
// Reading /proc/self/mountinfo. Kept free of system calls so that it can be
// tested on text.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tallyroot::linux_platform {

struct MountEntry {
  unsigned major = 0;
  unsigned minor = 0;
  std::string root;         // the folder of the file system that is mounted
  std::string mount_point;  // unescaped
  std::string fs_type;
  std::string source;       // unescaped
  std::string super_options;
};


// One entry per well-formed line; malformed lines are passed over.
std::vector<MountEntry> parse_mountinfo(std::string_view text);

// The mounts the drive list offers: local disk file systems mounted from a
// block device at their own root. When several mounts share a mount point,
// only the last one (the one that is visible) is considered.
std::vector<MountEntry> disk_mounts(const std::vector<MountEntry>& mounts);

// The mount that holds `path` (absolute, normalised): the visible mount with
// the longest mount point that is `path` or one of its ancestors. Null when
// none matches.
const MountEntry* mount_of(const std::vector<MountEntry>& mounts, std::string_view path);

// Reads the current process's mount table; empty when it cannot be read.
std::vector<MountEntry> read_mounts();

}  // namespace tallyroot::linux_platform
