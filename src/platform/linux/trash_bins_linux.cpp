#include "platform/linux/trash_bins_linux.hpp"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <set>
#include <string_view>

#include "mountinfo_linux.hpp"
#include "path_join.hpp"
#include "platform/linux/paths_linux.hpp"

namespace tallyroot::linux_platform {
namespace {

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
  return joined_path(base, ".local/share");
}

std::string uid_text() { return std::to_string(getuid()); }
std::string shared_bin_dir(const std::string& topdir) { return joined_path(joined_path(topdir, ".Trash"), uid_text()); }
std::string own_bin_dir(const std::string& topdir) { return joined_path(topdir, ".Trash-" + uid_text()); }

// What a folder of a trash must be, beyond a real folder (no link).
enum class Rule {
  any,     // the home trash's files/ and info/: the user's own place
  shared,  // $topdir/.Trash: sticky, so that nobody can rename another user's
           // folder in it, and root's or the user's, since its owner can
  own,     // $uid and .Trash-$uid: the user's, and nobody else can write in it
  part,    // files/ and info/ of a top-directory trash: the user's
};

bool passes(const struct stat& st, Rule rule) {
  switch (rule) {
    case Rule::any:
      return true;
    case Rule::shared:
      return (st.st_mode & S_ISVTX) && (st.st_uid == 0 || st.st_uid == getuid());
    case Rule::own:
      return st.st_uid == getuid() && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
    case Rule::part:
      return st.st_uid == getuid();
  }
  return false;
}

// Opens the folder `name` in the folder `at` without following a link, made
// first (mode 0700) when `create`, and checks it by fstat on the descriptor
// it answers. On failure an invalid Fd, with `err` ENOENT when it is not
// there, ENOTDIR when it is no real folder, EACCES when it fails `rule`.
Fd open_checked(int at, const char* name, Rule rule, bool create, int& err) {
  if (create && mkdirat(at, name, 0700) != 0 && errno != EEXIST) {
    err = errno;
    return Fd();
  }
  Fd fd(openat(at, name, kFolderFlags | O_NOFOLLOW));
  if (!fd) {
    err = errno == ELOOP ? ENOTDIR : errno;
    return fd;
  }
  // O_PATH with O_NOFOLLOW opens a link itself instead of failing.
  struct stat st {};
  if (fstat(fd.get(), &st) != 0) {
    err = errno;
    return Fd();
  }
  if (!S_ISDIR(st.st_mode)) {
    err = ENOTDIR;
    return Fd();
  }
  if (!passes(st, rule)) {
    err = EACCES;
    return Fd();
  }
  return fd;
}

// Opens files/ and info/ of `out.dir`. Without `need_files` a missing files/
// is left closed.
bool open_parts(OpenBin& out, Rule rule, bool create, bool need_files, int& err) {
  int files_err = 0;
  out.files = open_checked(out.dir.get(), "files", rule, create, files_err);
  if (!out.files && (need_files || files_err != ENOENT)) {
    err = files_err;
    return false;
  }
  out.info = open_checked(out.dir.get(), "info", rule, create, err);
  if (!out.info) return false;
  struct stat st {};
  if (fstat(out.files ? out.files.get() : out.info.get(), &st) != 0) {
    err = errno;
    return false;
  }
  out.device = st.st_dev;
  return true;
}

// $uid in `at` (the shared .Trash) or .Trash-$uid in `at` (the top directory).
std::optional<OpenBin> open_own(int at, const std::string& name, Bin bin, bool create, int& err) {
  OpenBin out;
  out.bin = std::move(bin);
  out.dir = open_checked(at, name.c_str(), Rule::own, create, err);
  if (!out.dir || !open_parts(out, Rule::part, create, true, err)) return std::nullopt;
  return out;
}

std::optional<OpenBin> open_shared_bin(int top, const std::string& topdir, bool create, int& err) {
  const Fd shared = open_checked(top, ".Trash", Rule::shared, false, err);
  if (!shared) return std::nullopt;
  return open_own(shared.get(), uid_text(), Bin{shared_bin_dir(topdir), topdir}, create, err);
}

std::optional<OpenBin> open_own_bin(int top, const std::string& topdir, bool create, int& err) {
  return open_own(top, ".Trash-" + uid_text(), Bin{own_bin_dir(topdir), topdir}, create, err);
}

Fd open_top(const std::string& topdir, int& err) {
  Fd top(open(topdir.c_str(), kFolderFlags));
  if (!top) err = errno;
  return top;
}

// mkdir -p with `mode` for the folders it creates. A link to a folder counts
// as a folder here: the home trash may live elsewhere.
bool make_folders(const std::string& path, mode_t mode) {
  struct stat st {};
  if (stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode) ? true : (errno = ENOTDIR, false);
  if (const auto parent = parent_path(path); parent && *parent != path) {
    if (!make_folders(*parent, mode)) return false;
  }
  return mkdir(path.c_str(), mode) == 0 || errno == EEXIST;
}

// The home trash at `dir`, which may be a link; files/ and info/ in it may not.
std::optional<OpenBin> open_home(const std::string& dir, bool create, bool need_files, int& err) {
  if (create && !make_folders(dir, 0700)) {
    err = errno;
    return std::nullopt;
  }
  OpenBin out;
  out.bin = Bin{dir, {}};
  out.dir = Fd(open(dir.c_str(), kFolderFlags));
  if (!out.dir) {
    err = errno;
    return std::nullopt;
  }
  if (!open_parts(out, Rule::any, create, need_files, err)) return std::nullopt;
  return out;
}

// File systems that never hold a trash; looking at them would only cost time
// (or, for autofs, mount something).
bool skip_for_listing(std::string_view type) {
  static const std::set<std::string_view> kSkip = {
      "proc",      "sysfs",       "devtmpfs", "devpts", "cgroup", "cgroup2",    "mqueue",
      "debugfs",   "tracefs",     "securityfs", "pstore", "bpf",  "configfs",   "fusectl",
      "hugetlbfs", "binfmt_misc", "efivarfs", "nsfs",   "autofs", "rpc_pipefs", "selinuxfs"};
  return kSkip.count(type) > 0;
}

}  // namespace

std::string home_trash_dir() { return normalize_path(data_home() + "/Trash"); }

std::optional<OpenBin> open_home_bin(int& err) { return open_home(home_trash_dir(), true, true, err); }

std::optional<OpenBin> open_topdir_bin(const std::string& topdir, int& err) {
  const Fd top = open_top(topdir, err);
  if (!top) return std::nullopt;
  int shared_err = 0;
  if (auto bin = open_shared_bin(top.get(), topdir, true, shared_err)) return bin;
  return open_own_bin(top.get(), topdir, true, err);
}

std::optional<OpenBin> open_named_bin(const Bin& bin, int& err) {
  if (bin.topdir.empty()) return open_home(bin.dir, false, true, err);
  const Fd top = open_top(bin.topdir, err);
  if (!top) return std::nullopt;
  if (bin.dir == shared_bin_dir(bin.topdir)) return open_shared_bin(top.get(), bin.topdir, false, err);
  if (bin.dir == own_bin_dir(bin.topdir)) return open_own_bin(top.get(), bin.topdir, false, err);
  err = EINVAL;
  return std::nullopt;
}

std::vector<OpenBin> listing_bins(int& home_err) {
  std::vector<OpenBin> bins;
  home_err = 0;
  int err = 0;
  if (auto home = open_home(home_trash_dir(), false, false, err)) {
    bins.push_back(std::move(*home));
  } else if (err != ENOENT) {
    home_err = err;
  }
  for (const MountEntry& m : read_mounts()) {
    // A covered mount's top directory would only reach what covers it.
    if (!m.visible || skip_for_listing(m.fs_type)) continue;
    const Fd top = open_top(m.mount_point, err);
    if (!top) continue;
    if (auto bin = open_shared_bin(top.get(), m.mount_point, false, err)) bins.push_back(std::move(*bin));
    if (auto bin = open_own_bin(top.get(), m.mount_point, false, err)) bins.push_back(std::move(*bin));
  }
  return bins;
}

std::vector<OpenBin> mount_bins(const std::string& mount_point) {
  std::vector<OpenBin> bins;
  int err = 0;
  const Fd top = open_top(mount_point, err);
  struct stat st {};
  if (!top || fstat(top.get(), &st) != 0) return bins;
  if (auto home = open_home(home_trash_dir(), false, false, err); home && home->device == st.st_dev) {
    bins.push_back(std::move(*home));
  }
  if (auto bin = open_shared_bin(top.get(), mount_point, false, err)) bins.push_back(std::move(*bin));
  if (auto bin = open_own_bin(top.get(), mount_point, false, err)) bins.push_back(std::move(*bin));
  return bins;
}

}  // namespace tallyroot::linux_platform
