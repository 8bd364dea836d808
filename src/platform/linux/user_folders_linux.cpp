#include "app/user_folders.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>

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

// The file's text when it is a regular file of at most kMaxUserDirs bytes;
// a pipe or a device in its place is not waited on.
std::string read_small(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return {};
  std::string text;
  struct stat st {};
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<std::uint64_t>(st.st_size) <= kMaxUserDirs) {
    text.resize(kMaxUserDirs + 1);
    std::size_t got = 0;
    for (;;) {
      const ssize_t n = read(fd, text.data() + got, text.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
      if (got == text.size()) break;
    }
    text.resize(got > kMaxUserDirs ? 0 : got);
  }
  close(fd);
  return text;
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
