/*
 * Works out the per-user data folder from the environment, then the password database, and turns a
 * start argument into the path text the program keeps. The two functions share no state.
 */
#include "host/program.hpp"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "host/app_info.hpp"
#include "path_join.hpp"
#include "utf8.hpp"

namespace tallyroot::host {

// $XDG_DATA_HOME/<application id> when that is an absolute path, otherwise
// ~/.local/share/<application id>; empty when there is no home folder either.
std::string data_folder() {
  const char* data = std::getenv("XDG_DATA_HOME");
  std::string base;
  // An unset, empty or relative value is passed over, so the result never depends on the current
  // folder.
  if (data && data[0] == '/') {
    base = data;
  } else {
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') {
      base = home;
    } else if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir && pw->pw_dir[0] == '/') {
      base = pw->pw_dir;
    } else {
      return {};
    }
    base = joined_path(base, ".local/share");
  }
  return joined_path(base, kApplicationId);
}

bool start_path_from(const char* arg, bool folder, std::optional<std::string>* out) {
  struct stat info {};
  // stat follows symbolic links, so a link to a folder counts as a folder.
  if (::stat(arg, &info) != 0 || !(folder ? S_ISDIR(info.st_mode) : S_ISREG(info.st_mode))) {
    std::fprintf(stderr, "tallyroot: not a %s: %s\n", folder ? "folder" : "file", to_utf8_lossy(arg).c_str());
    return false;
  }
  std::error_code ec;
  std::filesystem::path path = std::filesystem::absolute(arg, ec);
  std::string text = (ec ? std::filesystem::path(arg) : path).lexically_normal().native();
  // Normalising "/a/b/." leaves "/a/b/", which becomes "/a/b" here; the size test keeps the root
  // "/" whole.
  if (folder && text.size() > 1 && text.back() == '/') text.pop_back();
  *out = std::move(text);
  return true;
}

}  // namespace tallyroot::host
