#include "platform/linux/trash_bins.hpp"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <set>
#include <string_view>

#include "platform/linux/mountinfo.hpp"
#include "platform/linux/paths.hpp"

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
  return base + "/.local/share";
}

std::string base_of(const std::string& topdir) { return topdir == "/" ? "" : topdir; }
std::string uid_text() { return std::to_string(getuid()); }

// A real folder (no link) that belongs to the user.
bool own_folder(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == getuid();
}

// $topdir/.Trash as other users share it: a real folder with the sticky bit,
// so that nobody can rename or remove another user's folder in it.
bool shared_trash_usable(const std::string& shared) {
  struct stat st {};
  return lstat(shared.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX);
}

// A top-directory trash folder and its files/ and info/, all the user's own.
bool own_bin(const std::string& dir) {
  return own_folder(dir) && own_folder(dir + "/files") && own_folder(dir + "/info");
}

// Makes files/ and info/ in a top-directory trash folder, then checks it.
bool prepare_own_bin(const std::string& dir) {
  if (!own_folder(dir)) return false;
  for (const char* sub : {"/files", "/info"}) {
    if (mkdir((dir + sub).c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  return own_bin(dir);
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

bool is_folder(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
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

bool prepare_home_bin() {
  const std::string dir = home_trash_dir();
  if (!make_folders(dir, 0700) || !is_folder(dir)) return false;
  for (const char* sub : {"/files", "/info"}) {
    const std::string p = dir + sub;
    if (mkdir(p.c_str(), 0700) != 0 && errno != EEXIST) return false;
    if (!is_folder(p)) return false;
  }
  return true;
}

std::optional<Bin> topdir_bin(const std::string& topdir) {
  const std::string shared = base_of(topdir) + "/.Trash";
  if (shared_trash_usable(shared)) {
    const std::string dir = shared + "/" + uid_text();
    if ((mkdir(dir.c_str(), 0700) == 0 || errno == EEXIST) && prepare_own_bin(dir)) return Bin{dir, topdir};
  }
  const std::string own = base_of(topdir) + "/.Trash-" + uid_text();
  if (mkdir(own.c_str(), 0700) != 0 && errno != EEXIST) return std::nullopt;
  if (!prepare_own_bin(own)) {
    if (errno == 0) errno = EACCES;
    return std::nullopt;
  }
  return Bin{own, topdir};
}

bool bin_trustworthy(const Bin& bin) {
  if (bin.topdir.empty()) return is_folder(bin.dir + "/files") && is_folder(bin.dir + "/info");
  const std::string base = base_of(bin.topdir);
  if (bin.dir == base + "/.Trash/" + uid_text()) return shared_trash_usable(base + "/.Trash") && own_bin(bin.dir);
  if (bin.dir == base + "/.Trash-" + uid_text()) return own_bin(bin.dir);
  return false;
}

std::vector<Bin> listing_bins() {
  std::vector<Bin> bins;
  if (is_folder(home_trash_dir() + "/info")) bins.push_back(Bin{home_trash_dir(), {}});
  for (const MountEntry& m : read_mounts()) {
    if (skip_for_listing(m.fs_type)) continue;
    const std::string base = base_of(m.mount_point);
    for (Bin bin : {Bin{base + "/.Trash/" + uid_text(), m.mount_point}, Bin{base + "/.Trash-" + uid_text(), m.mount_point}}) {
      if (bin_trustworthy(bin)) bins.push_back(std::move(bin));
    }
  }
  return bins;
}

}  // namespace tallyroot::linux_platform
