#include "app/user_folders.hpp"

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "path_join.hpp"
#include "platform/linux/paths_linux.hpp"

namespace tallyroot {
namespace {

// A user-dirs.dirs of a few hundred bytes is all there is to read; a file
// beyond this is not one.
constexpr std::size_t kMaxUserDirs = 64 * 1024;

bool is_folder(const std::string& path) {
  struct stat st {};
  return !path.empty() && path[0] == '/' && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string read_small(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::string text(kMaxUserDirs + 1, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<std::size_t>(in.gcount()));
  return text.size() > kMaxUserDirs ? std::string() : text;
}

}  // namespace

std::optional<std::string> documents_folder() {
  const char* home_env = std::getenv("HOME");
  const std::string home = home_env && home_env[0] == '/' ? linux_platform::normalize_path(home_env) : std::string();
  const char* config = std::getenv("XDG_CONFIG_HOME");
  std::string dirs_file;
  if (config && config[0] == '/') {
    dirs_file = joined_path(config, "user-dirs.dirs");
  } else if (!home.empty()) {
    dirs_file = joined_path(home, ".config/user-dirs.dirs");
  }
  if (!dirs_file.empty() && !home.empty()) {
    if (auto documents = linux_platform::xdg_documents_dir(read_small(dirs_file), home); documents && is_folder(*documents)) {
      return documents;
    }
  }
  if (is_folder(home)) return home;
  return std::nullopt;
}

}  // namespace tallyroot
