// The system's side of a drive's account: df's Used of the file system whose
// root was scanned, the other file systems mounted below it, and its trash.

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <set>

#include "app/drive_account.hpp"
#include "mountinfo_linux.hpp"
#include "platform/linux/paths_linux.hpp"

namespace tallyroot {
namespace {

// (f_blocks - f_bfree) * f_frsize, the Used column of `df -B1`.
std::optional<std::uint64_t> used_bytes(const std::string& path) {
  struct statvfs vfs {};
  if (statvfs(path.c_str(), &vfs) != 0) return std::nullopt;
  const std::uint64_t blocks = vfs.f_blocks - std::min<std::uint64_t>(vfs.f_blocks, vfs.f_bfree);
  std::uint64_t out = 0;
  return __builtin_mul_overflow(blocks, static_cast<std::uint64_t>(vfs.f_frsize), &out) ? UINT64_MAX : out;
}

// File systems whose statvfs waits on a server or another process (a hung
// NFS server, a FUSE daemon that stopped answering; a FUSE disk of a block
// device is asked like any disk), or that mount on
// access. They are never part of the drive's Used; asking them could hold up
// the command for good, so they are left out of the list.
bool may_block(std::string_view type) {
  static constexpr std::string_view kTypes[] = {"autofs", "nfs", "nfs4", "cifs", "smb3", "smbfs", "9p",
                                                 "ceph", "glusterfs", "afs", "fuse"};
  for (std::string_view t : kTypes)
    if (type == t) return true;
  return type.substr(0, 5) == "fuse.";
}

bool strictly_below(std::string_view path, std::string_view root) {
  if (root == "/") return path.size() > 1 && path[0] == '/';
  return path.size() > root.size() + 1 && path.substr(0, root.size()) == root && path[root.size()] == '/';
}

}  // namespace

std::optional<DriveFacts> drive_facts(const std::string& root, Deadline deadline) {
  const std::string path = linux_platform::normalize_path(root);
  const std::vector<MountEntry> mounts = read_mounts();
  const MountEntry* mount = mount_of(mounts, path);
  // Only a scan of the file system's own root can account for its Used.
  if (!mount || mount->mount_point != path || mount->root != "/") return std::nullopt;
  const auto used = used_bytes(path);
  if (!used) return std::nullopt;
  DriveFacts facts;
  facts.used = *used;
  // Each other file system once, at its first mount point in table order;
  // bind mounts of this drive's own folders are part of its Used.
  std::set<dev_t> seen{makedev(mount->major, mount->minor)};
  for (const MountEntry& m : mounts) {
    if (!m.visible || may_block(m.fs_type) || !strictly_below(m.mount_point, path)) continue;
    if (!seen.insert(makedev(m.major, m.minor)).second) continue;
    const auto below = used_bytes(m.mount_point);
    if (!below || *below == 0) continue;  // pseudo file systems hold nothing
    facts.below.push_back(MountUsage{m.mount_point, *below});
  }
  std::sort(facts.below.begin(), facts.below.end(),
            [](const MountUsage& a, const MountUsage& b) { return a.path < b.path; });
  facts.trash = trash_usage(path, deadline);
  return facts;
}

}  // namespace tallyroot
