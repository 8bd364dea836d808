#pragma once
// The mount points below a scanned folder, as a tree of path components, so
// that the walk can tell a mount point (bind mounts of the same file system
// included) from an ordinary subfolder by its name alone.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tallyroot {

class MountPoints {
 public:
  // A folder on the way to at least one mount point; kNone for every other.
  using Place = std::uint32_t;
  static constexpr Place kNone = UINT32_MAX;

  // Adds a mount point by its path below the scanned folder ("a/b").
  void add(std::string_view relative);

  // The scanned folder's place; kNone when no mount point lies below it.
  Place root() const noexcept { return mount_.empty() ? kNone : 0; }
  // The place of the subfolder `name` of the folder at `at`.
  Place below(Place at, std::string_view name) const;
  bool is_mount(Place p) const noexcept { return p != kNone && mount_[p]; }
  std::size_t size() const noexcept { return mounts_; }

 private:
  static std::string key(Place parent, std::string_view name);
  std::vector<bool> mount_;                           // by place; 0 is the scanned folder
  std::unordered_map<std::string, Place> children_;  // parent place and name -> place
  std::size_t mounts_ = 0;
};

// The mount points below the folder `path`, as the system reports them now
// (mountinfo_linux.hpp); empty when they cannot be read, and always on
// Windows, whose mounted folders the listing skips as reparse points.
MountPoints read_mount_points_below(const std::string& path);

}  // namespace tallyroot
