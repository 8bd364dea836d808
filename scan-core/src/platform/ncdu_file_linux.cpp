// An import read from a file, with POSIX calls.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "../ncdu_import.hpp"

namespace tallyroot {

ImportOutcome import_ncdu_file(const std::string& path, const ImportOptions& options) {
  ImportOutcome out;
  const int fd = path.find('\0') == std::string::npos ? ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC) : -1;
  if (fd < 0) {
    out.error = errno == EACCES ? "geen toegang" : "niet gevonden";
    return out;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    out.error = "geen bestand";
    return out;
  }
  out = import_ncdu(
      [fd](char* buffer, std::size_t capacity) -> long {
        for (;;) {
          const ssize_t n = ::read(fd, buffer, capacity);
          if (n >= 0 || errno != EINTR) return n;
        }
      },
      options);
  ::close(fd);
  return out;
}

}  // namespace tallyroot
