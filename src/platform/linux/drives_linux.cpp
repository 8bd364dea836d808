#include "platform/linux/drives_linux.hpp"

#include <dirent.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <memory>

#include "path_join.hpp"

namespace tallyroot {
namespace linux_platform {
namespace {

// The block device behind a mount: the device node of its source when there
// is one (btrfs reports an anonymous device number in mountinfo), else the
// number mountinfo gives.
dev_t block_device(const MountEntry& m) {
  struct stat st {};
  if (stat(m.source.c_str(), &st) == 0 && S_ISBLK(st.st_mode)) return st.st_rdev;
  return makedev(m.major, m.minor);
}

std::optional<std::string> real_path(const std::string& path) {
  std::unique_ptr<char, decltype(&std::free)> resolved(realpath(path.c_str(), nullptr), &std::free);
  if (!resolved) return std::nullopt;
  return std::string(resolved.get());
}

bool file_says_one(const std::string& path) {
  std::ifstream in(path);
  char c = 0;
  return in.get(c) && c == '1';
}

bool is_removable(const MountEntry& m) {
  const dev_t dev = block_device(m);
  const std::string link = joined_path("/sys/dev/block", std::to_string(major(dev)) + ":" + std::to_string(minor(dev)));
  const auto sys = real_path(link);
  if (!sys) return false;
  if (sys->find("/usb") != std::string::npos) return true;
  if (file_says_one(joined_path(*sys, "removable"))) return true;
  // A partition: ask the disk it belongs to.
  struct stat st {};
  if (stat(joined_path(*sys, "partition").c_str(), &st) == 0) {
    const auto slash = sys->rfind('/');
    if (slash != std::string::npos && file_says_one(joined_path(sys->substr(0, slash), "removable"))) return true;
  }
  return false;
}

std::string label_of(const MountEntry& m) {
  const dev_t dev = block_device(m);
  struct CloseDir {
    void operator()(DIR* d) const { closedir(d); }
  };
  std::unique_ptr<DIR, CloseDir> dir(opendir("/dev/disk/by-label"));
  if (!dir) return {};
  while (const dirent* e = readdir(dir.get())) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    struct stat st {};
    if (stat(joined_path("/dev/disk/by-label", name).c_str(), &st) == 0 && S_ISBLK(st.st_mode) && st.st_rdev == dev) {
      return unescape_udev_name(name);
    }
  }
  return {};
}

std::optional<Space> space_of(const std::string& mount_point) {
  struct statvfs vfs {};
  if (statvfs(mount_point.c_str(), &vfs) != 0) return std::nullopt;
  return space_from_statvfs(vfs.f_blocks, vfs.f_bfree, vfs.f_bavail, vfs.f_frsize);
}

}  // namespace

Space space_from_statvfs(std::uint64_t blocks, std::uint64_t bfree, std::uint64_t bavail, std::uint64_t frsize) {
  auto bytes = [&](std::uint64_t count) {
    std::uint64_t out = 0;
    return __builtin_mul_overflow(count, frsize, &out) ? UINT64_MAX : out;
  };
  auto less = [](std::uint64_t a, std::uint64_t b) { return a > b ? a - b : 0; };
  // Free means what the user can still write, as df's Avail: blocks kept for
  // root are free to no one else. They are not in use either, so Used counts
  // only the blocks that are not free at all.
  return Space{bytes(blocks), bytes(bavail), bytes(less(blocks, bfree)), bytes(less(bfree, bavail))};
}

std::string unescape_udev_name(std::string_view name) {
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string out;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (name[i] == '\\' && name.size() - i >= 4 && name[i + 1] == 'x' && hex(name[i + 2]) >= 0 &&
        hex(name[i + 3]) >= 0) {
      out += static_cast<char>(hex(name[i + 2]) * 16 + hex(name[i + 3]));
      i += 3;
      continue;
    }
    out += name[i];
  }
  return out;
}

DriveProbe system_probe() { return DriveProbe{space_of, is_removable, label_of}; }

std::vector<Drive> drives_from_mounts(const std::vector<MountEntry>& mounts, const DriveProbe& probe) {
  std::vector<Drive> found;
  for (const MountEntry& m : disk_mounts(mounts)) {
    Drive d;
    d.path = m.mount_point;
    if (const auto space = probe.space(m.mount_point)) {
      d.total = space->total;
      d.free = space->free;
      d.used = space->used;
      d.reserved = space->reserved;
    }
    if (d.total == 0) continue;  // dropped anyway; spare the other questions
    d.label = probe.label(m);
    d.removable = probe.removable(m);
    found.push_back(std::move(d));
  }
  return finish_drive_list(std::move(found));
}

}  // namespace linux_platform

std::vector<Drive> list_drives() {
  return linux_platform::drives_from_mounts(read_mounts(), linux_platform::system_probe());
}

}  // namespace tallyroot
