#pragma once
// The mount table of /proc/self/mountinfo, read once into entries that say
// which mounts path lookup reaches, and the questions its users ask of it:
// the walk (where the scanned tree ends), the drive list, the trash (which
// file system's top directory takes an item) and the protected places. The
// parsing is kept free of system calls so that it can be tested on text.

#include <string>
#include <string_view>
#include <vector>

#include "mount_points.hpp"

namespace tallyroot {

struct MountEntry {
  std::string id;      // the mount's id, which `parent` names
  std::string parent;  // the mount it sits on (itself for the root of the namespace)
  unsigned major = 0;
  unsigned minor = 0;
  std::string root;         // the folder of the file system that is mounted
  std::string mount_point;  // unescaped, absolute
  std::string fs_type;
  std::string source;  // unescaped
  std::string super_options;
  // Path lookup reaches this mount at its mount point: no mount is stacked
  // on it there, and no mount on a folder above covers that folder.
  bool visible = false;
};

// mountinfo's octal escapes (\040 for a space and so on) turned back into
// bytes; a backslash that starts no whole escape stays as it is.
std::string unescape_mountinfo(std::string_view field);

// One entry per well-formed line, in the table's order, each marked visible
// or not. A line is well-formed with its six leading fields (the device as
// MAJOR:MINOR, an absolute mount point), the optional fields ended by "-",
// and the file system type and source after it; other lines are passed over.
std::vector<MountEntry> parse_mountinfo(std::string_view text);

// The current process's mount table; empty when it cannot be read.
std::vector<MountEntry> read_mounts();

// The mounts a user would call a drive: visible, local disk file systems
// mounted from a block device (not a loop image or a RAM disk) at their own
// root, or a btrfs subvolume mounted by name. Bind mounts of a folder are not.
std::vector<MountEntry> disk_mounts(const std::vector<MountEntry>& mounts);

// The visible mount that holds `path` (absolute, normalised): the one with
// the longest mount point that is `path` or one of its folders. Null when
// none does.
const MountEntry* mount_of(const std::vector<MountEntry>& mounts, std::string_view path);

// Whether a visible mount (of any kind, bind mounts included) has `path`
// (absolute, normalised) as its mount point.
bool is_mount_point_in(const std::vector<MountEntry>& mounts, std::string_view path);

// Every visible mount point strictly below `root` (absolute, without links or
// a trailing slash), bind mounts and pseudo file systems included: where the
// walk of `root` stops.
MountPoints mount_points_below(std::string_view root, const std::vector<MountEntry>& mounts);

}  // namespace tallyroot
