#include "platform/linux/protected_places_linux.hpp"

#include <sys/stat.h>

#include <array>
#include <cstdlib>

#include "mountinfo_linux.hpp"
#include "path_join.hpp"
#include "platform/linux/paths_linux.hpp"
#include "app/protected_places.hpp"

namespace tallyroot {
namespace linux_platform {
namespace {

// Protected with everything below them.
constexpr std::array<std::string_view, 14> kSystemTrees = {"/bin",  "/boot", "/dev", "/etc", "/lib",
                                                          "/lib32", "/lib64", "/libx32", "/proc", "/run",
                                                          "/sbin", "/sys",  "/usr", "/var/lib"};

// Protected only themselves.
constexpr std::array<std::string_view, 9> kSystemFolders = {"/home", "/media", "/mnt", "/opt",    "/root",
                                                            "/srv",  "/tmp",   "/var", "/var/log"};

// Every user's home folder itself: /home/NAME.
bool is_a_home(std::string_view path) {
  constexpr std::string_view kHome = "/home/";
  return path.size() > kHome.size() && path.substr(0, kHome.size()) == kHome &&
         path.find('/', kHome.size()) == std::string_view::npos;
}

void add_place(std::vector<std::string>& out, const std::string& path) {
  if (path.empty() || path[0] != '/') return;
  out.push_back(normalize_path(path));
  if (auto real = real_path(path)) out.push_back(*real);
}

// A trash folder of any file system: a component named ".Trash" or ".Trash-…".
bool in_a_trash(std::string_view path) {
  std::size_t i = 0;
  while (i < path.size()) {
    const std::size_t start = i;
    while (i < path.size() && path[i] != '/') ++i;
    const std::string_view part = path.substr(start, i - start);
    if (part == ".Trash" || (part.size() > 7 && part.substr(0, 7) == ".Trash-")) return true;
    ++i;
  }
  return false;
}

// A folder whose device differs from its parent's, or one the mount table
// names as a visible mount point, where the walk stops too (a bind mount
// keeps the device of what it shows).
bool is_mount_point(const std::string& path) {
  const auto parent = parent_path(path);
  if (!parent) return true;
  struct stat self {}, above {};
  if (lstat(path.c_str(), &self) != 0 || !S_ISDIR(self.st_mode)) return false;
  if (lstat(parent->c_str(), &above) == 0 && self.st_dev != above.st_dev) return true;
  return is_mount_point_in(read_mounts(), path);
}

}  // namespace

PersonalPlaces read_personal_places() {
  PersonalPlaces places;
  const char* home = std::getenv("HOME");
  if (home) add_place(places.homes, home);
  const char* data = std::getenv("XDG_DATA_HOME");
  if (data && data[0] == '/') {
    add_place(places.home_trashes, joined_path(data, "Trash"));
  } else if (home && home[0] == '/') {
    add_place(places.home_trashes, joined_path(home, ".local/share/Trash"));
  }
  return places;
}

bool protected_by_rules(std::string_view path, const PersonalPlaces& places) {
  if (!parent_path(path)) return true;
  for (std::string_view tree : kSystemTrees) {
    if (is_within(path, tree)) return true;
  }
  for (std::string_view folder : kSystemFolders) {
    if (path == folder) return true;
  }
  if (is_a_home(path)) return true;
  for (const std::string& home : places.homes) {
    if (path == home) return true;
  }
  for (const std::string& trash : places.home_trashes) {
    if (is_within(path, trash)) return true;
  }
  return in_a_trash(path);
}

}  // namespace linux_platform

bool is_protected_place(const std::string& path) {
  const std::string norm = linux_platform::normalize_path(path);
  if (linux_platform::protected_by_rules(norm, linux_platform::read_personal_places())) return true;
  return linux_platform::is_mount_point(norm);
}

}  // namespace tallyroot
