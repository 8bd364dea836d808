// Exclusion rules with POSIX calls: fnmatch(3), and files opened only when
// they are regular files, without waiting on them.

#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "exclusions.hpp"

namespace tallyroot {
namespace {

// A regular file opened for reading, or -1 (errno EINVAL: something else).
// Anything else (a FIFO, a device) is refused before it is opened, since
// opening one can wait or act on the device; the descriptor is checked again,
// as the name may change in between. A link at the end of `path` is followed
// only when `follow_link` says so.
int open_regular(const std::string& path, bool follow_link) {
  struct stat st {};
  if ((follow_link ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st)) != 0) return -1;
  if (!S_ISREG(st.st_mode)) {
    errno = EINVAL;
    return -1;
  }
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (follow_link ? 0 : O_NOFOLLOW));
  if (fd < 0) return -1;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    errno = EINVAL;
    return -1;
  }
  return fd;
}

}  // namespace

bool glob_match(const char* pattern, const char* text, bool pathname) {
  return ::fnmatch(pattern, text, pathname ? FNM_PATHNAME : 0) == 0;
}

bool is_cache_folder(const std::string& path) {
  std::string tag = path;
  if (tag.empty() || tag.back() != '/') tag += '/';
  tag += "CACHEDIR.TAG";
  const int fd = open_regular(tag, false);  // the standard asks for a file, not a link
  if (fd < 0) return false;
  char head[kCacheTagSignature.size()];
  std::size_t got = 0;
  while (got < sizeof head) {
    const ssize_t n = ::read(fd, head + got, sizeof head - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  return got == sizeof head && std::memcmp(head, kCacheTagSignature.data(), sizeof head) == 0;
}

bool read_pattern_file(const std::string& path, std::vector<std::string>& out, std::string& error) {
  errno = ENOENT;
  const int fd = path.find('\0') == std::string::npos ? open_regular(path, true) : -1;
  if (fd < 0) {
    error = "cannot read the exclude file " + path + ": " +
            (errno == EINVAL || errno == ELOOP ? "not a regular file" : std::strerror(errno));
    return false;
  }
  // Opened without waiting; reads block again from here.
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  std::string text;
  char buffer[8192];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = "cannot read the exclude file " + path + ": " + std::strerror(errno);
      ::close(fd);
      return false;
    }
    if (n == 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  split_patterns(text, out);
  return true;
}

}  // namespace tallyroot
