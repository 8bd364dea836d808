// Listing the freedesktop.org Trash: the records in info/ of every trash
// this user can see, read only through the descriptors of checked bins.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <set>
#include <utility>

#include "path_join.hpp"
#include "platform/linux/paths_linux.hpp"
#include "platform/linux/trash_bins_linux.hpp"
#include "platform/linux/trash_text_linux.hpp"
#include "platform/linux/trashinfo_linux.hpp"
#include "app/recycle_bin.hpp"

namespace tallyroot {
namespace {

using namespace linux_platform;

// A record's text, when it is a regular file of a few lines.
std::optional<std::string> read_record(int dir, const std::string& name) {
  Fd fd(openat(dir, name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  struct stat st {};
  if (!fd || fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  std::string out;
  char buf[4096];
  for (;;) {
    const ssize_t n = read(fd.get(), buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    out.append(buf, static_cast<std::size_t>(n));
    if (out.size() > (1u << 16)) break;  // an info file is a few lines
  }
  return out;
}

// Reads one trash's entries, in the order of their names.
bool list_bin(const OpenBin& bin, std::vector<TrashEntry>& out, int& err) {
  const int fd = openat(bin.info.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    err = errno;
    return false;
  }
  struct CloseDir {
    void operator()(DIR* d) const { closedir(d); }
  };
  std::unique_ptr<DIR, CloseDir> dir(fdopendir(fd));
  if (!dir) {
    err = errno;
    close(fd);
    return false;
  }
  std::vector<std::string> names;
  while (const dirent* e = readdir(dir.get())) {
    const std::string_view name = e->d_name;
    if (name.size() > kInfoSuffix.size() && name.substr(name.size() - kInfoSuffix.size()) == kInfoSuffix) {
      const std::string_view key = name.substr(0, name.size() - kInfoSuffix.size());
      if (key != "." && key != "..") names.emplace_back(key);
    }
  }
  // NAME, NAME.2, NAME.10: shorter names first keeps the order of creation.
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    return a.size() != b.size() ? a.size() < b.size() : a < b;
  });
  for (const std::string& name : names) {
    const auto text = read_record(dirfd(dir.get()), name + std::string(kInfoSuffix));
    if (!text) continue;
    auto info = parse_trashinfo(*text);
    if (!info) continue;
    std::string path = info->path;
    if (path[0] != '/') path = joined_path(bin.bin.topdir.empty() ? "/" : bin.bin.topdir, path);
    out.push_back(TrashEntry{bin.bin.dir, name, normalize_path(path), info->deleted});
  }
  return true;
}

}  // namespace

TrashListing list_trash() {
  TrashListing listing;
  int home_err = 0;
  const std::vector<OpenBin> bins = listing_bins(home_err);
  if (home_err != 0) {
    listing.error = describe("cannot read the trash", home_trash_dir(), home_err);
    return listing;
  }
  std::set<std::pair<dev_t, ino_t>> seen;
  for (const OpenBin& bin : bins) {
    struct stat st {};
    if (fstat(bin.info.get(), &st) != 0) continue;
    if (!seen.insert({st.st_dev, st.st_ino}).second) continue;  // the same trash reached twice
    int err = 0;
    if (!list_bin(bin, listing.entries, err) && bin.bin.topdir.empty()) {
      listing.error = describe("cannot read the trash", bin.bin.dir, err);
      return listing;
    }
  }
  return listing;
}

}  // namespace tallyroot
