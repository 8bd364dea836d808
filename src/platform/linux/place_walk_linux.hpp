#pragma once
// Reaching an item of a scan one folder at a time from the scanned folder,
// without ever following a link on the way: a folder that was swapped for a
// link after the scan stops the walk instead of leading it elsewhere.

#include <fcntl.h>

#include <string>
#include <utility>
#include <vector>

#include "app/recycle_bin.hpp"

namespace tallyroot::linux_platform {

// How the trash opens a folder it only moves things in and out of.
inline constexpr int kFolderFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;

// An open descriptor, closed with its owner.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&& other) noexcept;
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd();

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// The folder that holds `place`'s item, opened (O_PATH) by walking down from
// the scanned folder. The scanned folder itself is opened as the scan opened
// it (following links); every name below it must be a real folder. On failure
// answers an invalid Fd with errno set: ELOOP or ENOTDIR where a name on the
// way is no longer a folder, ENOENT where it is gone.
Fd open_parent(const ItemPlace& place);

// The same walk, creating the folders that are missing (mode 0777 less the
// umask). Every folder it made is appended to `created`, as the place of that
// folder, so that a failed restore can take them away again.
Fd open_parent_creating(const ItemPlace& place, std::vector<ItemPlace>& created);

// Removes the folders `created` lists, newest first, where they are still
// empty; a folder that something else has filled since stays.
void remove_created(const std::vector<ItemPlace>& created);

// The absolute path of an open folder, links resolved, from /proc/self/fd.
std::string fd_path(int fd);

// The place's item name (its last name).
inline const std::string& item_name(const ItemPlace& place) { return place.names.back(); }

}  // namespace tallyroot::linux_platform
