// An import read from a file, with POSIX calls.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "ncdu_import.hpp"

namespace tallyroot {
namespace {

ImportOutcome refused(ImportProblem problem) {
  ImportOutcome out;
  out.failure.problem = problem;
  out.error = import_error_text(out.failure, TextLanguage::dutch);
  return out;
}

ImportProblem open_problem(int error) { return error == EACCES || error == EPERM ? ImportProblem::no_access : ImportProblem::not_found; }

}  // namespace

ImportOutcome import_ncdu_file(const std::string& path, const ImportOptions& options) {
  if (path.empty() || path.find('\0') != std::string::npos) return refused(ImportProblem::not_found);
  // Something other than a regular file (a FIFO, a device, a socket) is
  // refused before it is opened: opening one can wait forever or act on the
  // device. The descriptor is checked again, since the name may change
  // between the two, and it is opened without waiting for a writer.
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return refused(open_problem(errno));
  if (!S_ISREG(st.st_mode)) return refused(ImportProblem::not_a_file);
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return refused(open_problem(errno));
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return refused(ImportProblem::not_a_file);
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
#ifdef POSIX_FADV_SEQUENTIAL
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
#endif
  // Read up to the size it had when it was opened: a file that keeps growing
  // cannot feed the import forever. One that ends before that size was cut
  // while it was read.
  auto left = static_cast<std::uint64_t>(st.st_size);
  ImportOutcome out = import_ncdu(
      [fd, &left](char* buffer, std::size_t capacity) -> long {
        if (left == 0) return 0;
        const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(capacity, left));
        for (;;) {
          const ssize_t n = ::read(fd, buffer, want);
          if (n > 0) {
            left -= static_cast<std::uint64_t>(n);
            return static_cast<long>(n);
          }
          if (n == 0) return kSourceShortened;
          if (errno != EINTR) return -1;
        }
      },
      options);
  ::close(fd);
  return out;
}

std::uint64_t import_memory_share() {
  // MemAvailable: what the kernel can give without swapping, caches included.
  std::uint64_t available = 0;
  if (FILE* f = std::fopen("/proc/meminfo", "re")) {
    char line[256];
    while (std::fgets(line, sizeof line, f)) {
      unsigned long long kb = 0;
      if (std::sscanf(line, "MemAvailable: %llu kB", &kb) == 1) {
        available = static_cast<std::uint64_t>(kb) * 1024;
        break;
      }
    }
    std::fclose(f);
  }
  if (available == 0) {
    const long pages = ::sysconf(_SC_AVPHYS_PAGES);
    const long page = ::sysconf(_SC_PAGESIZE);
    if (pages > 0 && page > 0) available = static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page);
  }
  return available == 0 ? UINT64_MAX : available / 2;
}

}  // namespace tallyroot
