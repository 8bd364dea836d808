// The freedesktop.org Trash: the home trash under $XDG_DATA_HOME and the
// top-directory trashes of other file systems. Items only ever move by
// rename(2), never by copying and deleting, and nothing is deleted for good.

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <set>
#include <utility>

#include "platform/linux/mountinfo.hpp"
#include "platform/linux/paths.hpp"
#include "platform/linux/trashinfo.hpp"
#include "recycle_bin.hpp"
#include "utf8.hpp"

namespace tallyroot {
namespace {

using namespace linux_platform;

constexpr std::string_view kInfoSuffix = ".trashinfo";

// A trash directory with its files/ and info/ folders.
struct Bin {
  std::string dir;
  std::string topdir;  // empty for the home trash: its Path= lines are absolute
};

// An item moved by the current call, remembered so that it can be put back.
struct Moved {
  std::string original;
  std::string stored;  // files/NAME
  std::string info;    // info/NAME.trashinfo
};

std::string describe(std::string_view what, const std::string& path, int err) {
  std::string out(what);
  out += " '";
  out += to_utf8_lossy(path);
  out += "': ";
  out += std::strerror(err);
  return out;
}

std::string data_home() {
  const char* data = std::getenv("XDG_DATA_HOME");
  if (data && data[0] == '/') return data;
  const char* home = std::getenv("HOME");
  std::string base;
  if (home && home[0] == '/') {
    base = home;
  } else if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) {
    base = pw->pw_dir;
  }
  return base + "/.local/share";
}

std::string home_trash_dir() { return normalize_path(data_home() + "/Trash"); }

// mkdir -p with `mode` for the folders it creates. A link to a folder counts
// as a folder here; the trash folders themselves are checked for links apart.
bool make_folders(const std::string& path, mode_t mode) {
  struct stat st {};
  if (stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode) ? true : (errno = ENOTDIR, false);
  if (const auto parent = parent_path(path); parent && *parent != path) {
    if (!make_folders(*parent, mode)) return false;
  }
  if (mkdir(path.c_str(), mode) == 0 || errno == EEXIST) return true;
  return false;
}

// A trash folder with its files/ and info/ folders, made where missing. The
// home trash belongs to the user alone and may be a link (to another disk,
// say); a top-directory trash is shared with other users and must not be.
bool prepare_bin(const std::string& dir, bool links_allowed) {
  if (!make_folders(dir, 0700)) return false;
  const auto folder = [&](const std::string& p) {
    struct stat st {};
    const int r = links_allowed ? stat(p.c_str(), &st) : lstat(p.c_str(), &st);
    return r == 0 && S_ISDIR(st.st_mode);
  };
  if (!folder(dir)) return false;
  for (const char* sub : {"/files", "/info"}) {
    const std::string p = dir + sub;
    if (mkdir(p.c_str(), 0700) != 0 && errno != EEXIST) return false;
    if (!folder(p)) return false;
  }
  return true;
}

// The top-directory trash of the file system mounted at `topdir`:
// $topdir/.Trash/$uid when $topdir/.Trash is a sticky folder that is no link,
// else $topdir/.Trash-$uid.
std::optional<Bin> topdir_bin(const std::string& topdir) {
  const std::string uid = std::to_string(getuid());
  const std::string base = topdir == "/" ? "" : topdir;
  struct stat st {};
  const std::string shared = base + "/.Trash";
  if (lstat(shared.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX)) {
    const std::string dir = shared + "/" + uid;
    if (mkdir(dir.c_str(), 0700) == 0 || errno == EEXIST) {
      if (lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == getuid() && prepare_bin(dir, false)) {
        return Bin{dir, topdir};
      }
    }
  }
  const std::string own = base + "/.Trash-" + uid;
  if (mkdir(own.c_str(), 0700) != 0 && errno != EEXIST) return std::nullopt;
  if (lstat(own.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid()) return std::nullopt;
  if (!prepare_bin(own, false)) return std::nullopt;
  return Bin{own, topdir};
}

// A name for the entry that fits in one path component with its suffixes.
std::string entry_base(std::string_view name) {
  constexpr std::size_t kRoom = 255 - kInfoSuffix.size() - 12;  // room for ".NNNNNNNNNN"
  if (name.size() <= kRoom) return std::string(name);
  return std::string(name.substr(0, kRoom));
}

bool write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// rename(2) that never replaces what is already at `to`.
int rename_no_replace(const std::string& from, const std::string& to) {
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // The file system cannot refuse to replace by itself: look first.
  struct stat st {};
  if (lstat(to.c_str(), &st) == 0) return EEXIST;
  if (rename(from.c_str(), to.c_str()) == 0) return 0;
  return errno;
}

// Moves one item into `bin`. On failure answers the errno, having left no
// trace in the trash.
int move_into(const std::string& path, const Bin& bin, Moved& out) {
  const std::string base = entry_base(base_name(path));
  std::string path_field = path;
  if (!bin.topdir.empty()) {
    // Relative to the top directory, as the other trash implementations write it.
    path_field = bin.topdir == "/" ? path.substr(1) : path.substr(bin.topdir.size() + 1);
  }
  const std::string contents = make_trashinfo(path_field, static_cast<std::int64_t>(std::time(nullptr)));
  for (unsigned n = 1; n < 100000; ++n) {
    const std::string name = n == 1 ? base : base + "." + std::to_string(n);
    const std::string info = bin.dir + "/info/" + name + std::string(kInfoSuffix);
    const std::string stored = bin.dir + "/files/" + name;
    // The info file comes first and is created exclusively: it claims the name.
    const int fd = open(info.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return errno;
    }
    // Written out before the item moves, so that the entry never lacks its record.
    const bool written = write_all(fd, contents) && fdatasync(fd) == 0;
    int err = written ? 0 : errno;
    if (close(fd) != 0 && err == 0) err = errno;
    if (err != 0) {
      unlink(info.c_str());
      return err;
    }
    err = rename_no_replace(path, stored);
    if (err == 0) {
      out = Moved{path, stored, info};
      return 0;
    }
    unlink(info.c_str());
    if (err == EEXIST || err == ENOTEMPTY) continue;  // a stray file under that name
    return err;
  }
  return EEXIST;
}

// Moves one item to the trash of its file system.
std::optional<std::string> move_one(const std::string& path, Moved& out) {
  struct stat item {};
  if (path.empty() || path[0] != '/' || !parent_path(path)) return describe("cannot move", path, EINVAL);
  if (lstat(path.c_str(), &item) != 0) return describe("cannot find", path, errno);

  const std::string home = home_trash_dir();
  const auto real_home = real_path(home);
  if (is_within(path, home) || (real_home && is_within(path, *real_home))) {
    return describe("cannot move a part of the trash", path, EINVAL);
  }
  int err = EXDEV;
  if (prepare_bin(home, true)) {
    struct stat bin {};
    if (stat((home + "/files").c_str(), &bin) == 0 && bin.st_dev == item.st_dev) {
      err = move_into(path, Bin{home, {}}, out);
      if (err == 0) return std::nullopt;
      if (err != EXDEV) return describe("cannot move to the trash", path, err);
    }
  }
  // Another file system (or another mount of the same one): its own trash.
  const auto mounts = read_mounts();
  const MountEntry* mount = mount_of(mounts, path);
  if (!mount) return describe("cannot find the file system of", path, ENOENT);
  if (mount->mount_point == path) return describe("cannot move a mount point", path, EBUSY);
  const auto bin = topdir_bin(mount->mount_point);
  if (!bin) return describe("no trash can take", path, errno ? errno : EACCES);
  err = move_into(path, *bin, out);
  if (err != 0) return describe("cannot move to the trash", path, err);
  return std::nullopt;
}

std::optional<std::string> read_small_file(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return std::nullopt;
  std::string out;
  char buf[4096];
  for (;;) {
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    out.append(buf, static_cast<std::size_t>(n));
    if (out.size() > (1u << 16)) break;  // an info file is a few lines
  }
  close(fd);
  return out;
}

// File systems that never hold a trash; looking at them would only cost time
// (or, for autofs, mount something).
bool skip_for_listing(std::string_view type) {
  static const std::set<std::string_view> kSkip = {
      "proc",      "sysfs",      "devtmpfs", "devpts",  "cgroup",   "cgroup2",     "mqueue",
      "debugfs",   "tracefs",    "securityfs", "pstore", "bpf",     "configfs",    "fusectl",
      "hugetlbfs", "binfmt_misc", "efivarfs", "nsfs",   "autofs",  "rpc_pipefs",  "selinuxfs"};
  return kSkip.count(type) > 0;
}

// The home trash may be a link; top-directory trashes must not be.
bool is_folder(const std::string& path, bool links_allowed, struct stat& st) {
  const int r = links_allowed ? stat(path.c_str(), &st) : lstat(path.c_str(), &st);
  return r == 0 && S_ISDIR(st.st_mode);
}

// Reads one trash's entries, in the order of their names.
bool list_bin(const Bin& bin, std::vector<TrashEntry>& out, int& err) {
  const std::string info_dir = bin.dir + "/info";
  struct CloseDir {
    void operator()(DIR* d) const { closedir(d); }
  };
  std::unique_ptr<DIR, CloseDir> dir(opendir(info_dir.c_str()));
  if (!dir) {
    err = errno;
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
    const auto text = read_small_file(info_dir + "/" + name + std::string(kInfoSuffix));
    if (!text) continue;
    auto info = parse_trashinfo(*text);
    if (!info) continue;
    std::string path = info->path;
    if (path[0] != '/') {
      const std::string top = bin.topdir.empty() ? "/" : bin.topdir;
      path = top == "/" ? "/" + path : top + "/" + path;
    }
    out.push_back(TrashEntry{bin.dir, name, normalize_path(path), info->deleted});
  }
  return true;
}

std::string stored_path(const TrashEntry& e) { return e.bin + "/files/" + e.key; }
std::string info_path(const TrashEntry& e) { return e.bin + "/info/" + e.key + std::string(kInfoSuffix); }

}  // namespace

std::string resolve_trash_path(const std::string& path) { return resolve_item_path(path); }

bool path_exists(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0;
}

std::string trash_path_key(std::string_view path) { return normalize_path(path); }

std::optional<std::string> move_to_trash(const std::vector<std::string>& paths) {
  std::vector<Moved> moved;
  moved.reserve(paths.size());
  for (const std::string& path : paths) {
    Moved m;
    auto error = move_one(path, m);
    if (!error) {
      moved.push_back(std::move(m));
      continue;
    }
    // All or nothing: put back what this call already moved, last first.
    std::string unrestored;
    for (auto it = moved.rbegin(); it != moved.rend(); ++it) {
      if (rename_no_replace(it->stored, it->original) == 0) {
        unlink(it->info.c_str());
      } else {
        // It stays in the trash with its record, where the user can find it.
        unrestored += unrestored.empty() ? "" : ", ";
        unrestored += to_utf8_lossy(it->original);
      }
    }
    if (!unrestored.empty()) *error += "; still in the trash: " + unrestored;
    return error;
  }
  return std::nullopt;
}

TrashListing list_trash() {
  TrashListing listing;
  std::vector<Bin> bins;
  bins.push_back(Bin{home_trash_dir(), {}});
  const std::string uid = std::to_string(getuid());
  for (const MountEntry& m : read_mounts()) {
    if (skip_for_listing(m.fs_type)) continue;
    const std::string base = m.mount_point == "/" ? "" : m.mount_point;
    bins.push_back(Bin{base + "/.Trash/" + uid, m.mount_point});
    bins.push_back(Bin{base + "/.Trash-" + uid, m.mount_point});
  }
  std::set<std::pair<dev_t, ino_t>> seen;
  for (std::size_t i = 0; i < bins.size(); ++i) {
    struct stat st {};
    if (!is_folder(bins[i].dir, i == 0, st)) continue;
    if (!seen.insert({st.st_dev, st.st_ino}).second) continue;  // the same trash reached twice
    int err = 0;
    if (!list_bin(bins[i], listing.entries, err) && i == 0 && err != ENOENT) {
      listing.error = describe("cannot read the trash", bins[i].dir, err);
      return listing;
    }
  }
  return listing;
}

std::optional<std::string> restore_from_trash(const std::vector<TrashEntry>& entries) {
  // Everything that could refuse the restore is checked before anything moves.
  std::set<std::string> targets;
  for (const TrashEntry& e : entries) {
    const std::string target = normalize_path(e.path);
    if (!targets.insert(target).second) return describe("two entries would return to", e.path, EEXIST);
    if (path_exists(target)) return describe("cannot restore over", e.path, EEXIST);
    if (!path_exists(stored_path(e))) return describe("the trashed item is missing for", e.path, ENOENT);
  }
  std::vector<std::pair<const TrashEntry*, std::string>> restored;
  for (const TrashEntry& e : entries) {
    const std::string target = normalize_path(e.path);
    int err = 0;
    if (const auto parent = parent_path(target); parent && !make_folders(*parent, 0777)) err = errno;
    if (err == 0) err = rename_no_replace(stored_path(e), target);
    if (err == 0) {
      restored.emplace_back(&e, target);
      continue;
    }
    std::string error = describe("cannot restore", e.path, err);
    for (auto it = restored.rbegin(); it != restored.rend(); ++it) {
      if (rename_no_replace(it->second, stored_path(*it->first)) != 0) {
        error += "; already restored: " + to_utf8_lossy(it->second);
      }
    }
    return error;
  }
  // Only now that every item is back do the records go.
  for (const TrashEntry& e : entries) unlink(info_path(e).c_str());
  return std::nullopt;
}

}  // namespace tallyroot
