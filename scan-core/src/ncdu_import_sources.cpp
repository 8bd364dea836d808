// Where an import reads from: a text in memory, or a file.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "ncdu_import.hpp"

#ifdef _WIN32
// Without O_BINARY, Windows would turn CR LF into LF while reading, and the reader would not see
// the file's exact bytes.
#define TALLYROOT_OPEN_FLAGS (O_RDONLY | O_BINARY)
#else
// Keeps the descriptor from being inherited by a program started during the import.
#define TALLYROOT_OPEN_FLAGS (O_RDONLY | O_CLOEXEC)
#endif

namespace tallyroot {

ImportOutcome import_ncdu_text(std::string_view text, const ImportOptions& options) {
  std::size_t at = 0;
  return import_ncdu(
      [&](char* buffer, std::size_t capacity) -> long {
        // Once the text is used up this is 0, which JsonStream::refill() takes as the end.
        const std::size_t n = std::min(capacity, text.size() - at);
        std::memcpy(buffer, text.data() + at, n);
        at += n;
        return static_cast<long>(n);
      },
      options);
}

ImportOutcome import_ncdu_file(const std::string& path, const ImportOptions& options) {
  ImportOutcome out;
  // c_str() would end at an embedded NUL and name a different file, so such a path is not opened.
  const int fd = path.find('\0') == std::string::npos ? ::open(path.c_str(), TALLYROOT_OPEN_FLAGS) : -1;
  if (fd < 0) {
    out.error = errno == EACCES ? "geen toegang" : "niet gevonden";
    return out;
  }
  struct stat st {};
  // Asks the open descriptor, so the answer concerns the very file that is read.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    out.error = "geen bestand";
    return out;
  }
  out = import_ncdu(
      [fd](char* buffer, std::size_t capacity) -> long {
        for (;;) {
          const ssize_t n = ::read(fd, buffer, capacity);
          // A read interrupted by a signal is repeated instead of ending the import.
          if (n >= 0 || errno != EINTR) return n;
        }
      },
      options);
  ::close(fd);
  return out;
}

}  // namespace tallyroot
