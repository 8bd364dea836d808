/*
 * Opens the folder that holds an item by opening each name relative to the descriptor of the
 * folder above it. walk does this for both open_parent and open_parent_creating, which differ only
 * in whether missing folders are made and recorded. remove_created uses that record to undo the
 * work, reaching each folder by a fresh walk.
 */
#include "platform/linux/place_walk_linux.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace tallyroot::linux_platform {
namespace {

// A name that can only mean one entry of its folder.
bool plain_name(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\0') == std::string::npos;
}

Fd walk(const ItemPlace& place, std::vector<ItemPlace>* created) {
  if (place.root.empty() || place.root[0] != '/' || place.names.empty()) {
    errno = EINVAL;
    return Fd();
  }
  // All names are checked before anything is opened or made, so a bad one cannot leave half of a
  // new path behind.
  for (const std::string& name : place.names) {
    if (!plain_name(name)) {
      errno = EINVAL;
      return Fd();
    }
  }
  Fd at(open(place.root.c_str(), kFolderFlags));
  if (!at) return at;
  // Stops before the last name, which is the item itself: for a/b/c it opens a, then b. With a
  // single name the root is the answer.
  for (std::size_t i = 0; i + 1 < place.names.size(); ++i) {
    const char* name = place.names[i].c_str();
    Fd next(openat(at.get(), name, kFolderFlags | O_NOFOLLOW));
    if (!next && errno == ENOENT && created) {
      if (mkdirat(at.get(), name, 0777) == 0) {
        // Only what this walk made is taken away again, never a folder that
        // appeared meanwhile.
        created->push_back(ItemPlace{place.root, {place.names.begin(), place.names.begin() + static_cast<long>(i) + 1}});
      } else if (errno != EEXIST) {
        return Fd();
      }
      // Runs after EEXIST too, so a folder made by someone else meanwhile passes the same checks.
      next = Fd(openat(at.get(), name, kFolderFlags | O_NOFOLLOW));
    }
    // O_PATH with O_NOFOLLOW opens a link itself instead of failing: refuse it.
    if (next) {
      struct stat st {};
      if (fstat(next.get(), &st) != 0) return Fd();
      if (!S_ISDIR(st.st_mode)) {
        errno = ELOOP;
        return Fd();
      }
    }
    if (!next) {
      // Below the root, a link and a plain file in the way both end as ELOOP; ENOENT passes
      // through unchanged.
      if (errno == ENOTDIR || errno == ELOOP) errno = ELOOP;
      return Fd();
    }
    at = std::move(next);
  }
  return at;
}

}  // namespace

Fd& Fd::operator=(Fd&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) close(fd_);
    // Leaves `other` at -1, so its destructor does not close the descriptor a second time.
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

Fd::~Fd() {
  if (fd_ >= 0) close(fd_);
}

Fd open_parent(const ItemPlace& place) { return walk(place, nullptr); }

Fd open_parent_creating(const ItemPlace& place, std::vector<ItemPlace>& created) { return walk(place, &created); }

void remove_created(const std::vector<ItemPlace>& created) {
  // Parents were recorded before their children, so going backwards empties a/b before a is tried.
  for (auto it = created.rbegin(); it != created.rend(); ++it) {
    Fd parent = open_parent(*it);
    if (parent) unlinkat(parent.get(), item_name(*it).c_str(), AT_REMOVEDIR);  // only when empty
  }
}

std::string fd_path(int fd) {
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  std::string out(4096, '\0');
  for (;;) {
    const ssize_t n = readlink(link.c_str(), out.data(), out.size());
    if (n < 0) return {};
    // readlink cuts a long path without an error, so a full buffer may hold only part of it; the
    // size doubles until there is room to spare.
    if (static_cast<std::size_t>(n) < out.size()) {
      out.resize(static_cast<std::size_t>(n));
      return out;
    }
    out.resize(out.size() * 2);
  }
}

}  // namespace tallyroot::linux_platform
