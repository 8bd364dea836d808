// The questions asked of the mount table: drives, the mount that holds a
// path, mount points, and the mount points below a scanned folder.

#include <algorithm>
#include <array>
#include <cstdlib>
#include <memory>

#include "mountinfo_linux.hpp"

namespace tallyroot {
namespace {

constexpr std::array<std::string_view, 16> kDiskFileSystems = {
    "ext2", "ext3",     "ext4", "xfs",   "btrfs", "f2fs",  "jfs",     "reiserfs",
    "zfs",  "bcachefs", "vfat", "exfat", "ntfs",  "ntfs3", "fuseblk", "hfsplus"};

bool starts_with(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && s.substr(0, prefix.size()) == prefix;
}

std::string_view option_value(std::string_view options, std::string_view key) {
  while (!options.empty()) {
    const std::size_t comma = options.find(',');
    const std::string_view opt = options.substr(0, comma);
    options = comma == std::string_view::npos ? std::string_view{} : options.substr(comma + 1);
    if (opt.size() > key.size() && starts_with(opt, key) && opt[key.size()] == '=') return opt.substr(key.size() + 1);
  }
  return {};
}

// The mount shows its file system from the top. A btrfs subvolume mounted by
// name (root "/@home" with subvol=/@home) counts as such a mount too; a bind
// mount of a folder does not.
bool mounts_whole_file_system(const MountEntry& m) {
  if (m.root == "/") return true;
  if (m.fs_type == "btrfs") {
    const std::string_view subvol = option_value(m.super_options, "subvol");
    return !subvol.empty() && subvol == m.root;
  }
  return false;
}

bool is_drive(const MountEntry& m) {
  if (!m.visible || !starts_with(m.source, "/dev/")) return false;
  // Image files mounted through a loop device, and RAM disks.
  if (starts_with(m.source, "/dev/loop") || starts_with(m.source, "/dev/ram") || starts_with(m.source, "/dev/zram")) {
    return false;
  }
  if (std::find(kDiskFileSystems.begin(), kDiskFileSystems.end(), m.fs_type) == kDiskFileSystems.end()) return false;
  return mounts_whole_file_system(m);
}

}  // namespace

std::vector<MountEntry> disk_mounts(const std::vector<MountEntry>& mounts) {
  std::vector<MountEntry> out;
  for (const MountEntry& m : mounts) {
    if (is_drive(m)) out.push_back(m);
  }
  return out;
}

const MountEntry* mount_of(const std::vector<MountEntry>& mounts, std::string_view path) {
  const MountEntry* best = nullptr;
  for (const MountEntry& m : mounts) {
    if (!m.visible) continue;
    const std::string_view mp = m.mount_point;
    const bool holds = mp == "/" ? starts_with(path, "/")
                                 : starts_with(path, mp) && (path.size() == mp.size() || path[mp.size()] == '/');
    if (holds && (!best || mp.size() > best->mount_point.size())) best = &m;
  }
  return best;
}

bool is_mount_point_in(const std::vector<MountEntry>& mounts, std::string_view path) {
  return std::any_of(mounts.begin(), mounts.end(),
                     [&](const MountEntry& m) { return m.visible && m.mount_point == path; });
}

MountPoints mount_points_below(std::string_view root, const std::vector<MountEntry>& mounts) {
  MountPoints points;
  for (const MountEntry& m : mounts) {
    if (!m.visible) continue;
    const std::string_view point = m.mount_point;
    if (root == "/") {
      points.add(point.substr(1));
    } else if (point.size() > root.size() + 1 && starts_with(point, root) && point[root.size()] == '/') {
      points.add(point.substr(root.size() + 1));
    }
  }
  return points;
}

MountPoints read_mount_points_below(const std::string& path) {
  std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
  if (!resolved) return {};
  return mount_points_below(resolved.get(), read_mounts());
}

}  // namespace tallyroot
