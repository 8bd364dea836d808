// Saving a tree to a file with POSIX calls.

#include <fcntl.h>
#include <stdio.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <ctime>
#include <cstring>

#include "app/scan_export.hpp"

namespace tallyroot {
namespace {

ExportResult failure(int error) {
  ExportResult r;
  if (error == EEXIST) {
    r.error = ExportError::exists;
    r.text = "bestaat al";
  } else if (error == ENOENT || error == ENOTDIR) {
    r.error = ExportError::no_folder;
    r.text = "niet gevonden";
  } else if (error == ENOSPC || error == EDQUOT) {
    r.error = ExportError::disk_full;
    r.text = "schijf vol";
  } else {
    r.error = ExportError::other;
    r.text = std::strerror(error);
  }
  return r;
}

std::string folder_of(const std::string& path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Sixteen hex digits from the system's random source (or, should it fail,
// from the clock and a counter: the name only has to be unlikely to be taken).
std::string random_suffix() {
  std::uint64_t value = 0;
  if (::getrandom(&value, sizeof value, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof value)) {
    static std::atomic<std::uint64_t> counter{0};
    timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    value = (static_cast<std::uint64_t>(now.tv_sec) << 30) ^ static_cast<std::uint64_t>(now.tv_nsec) ^
            (++counter << 48) ^ static_cast<std::uint64_t>(::getpid());
  }
  static const char* hex = "0123456789abcdef";
  std::string out(16, '0');
  for (int i = 0; i < 16; ++i) out[i] = hex[(value >> (4 * i)) & 15];
  return out;
}

bool write_all(int fd, std::string_view text, int& error) {
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      error = errno;
      return false;
    }
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// `flush_soon`: each piece starts on its way to the disk as soon as it is
// written, so that the flush at the end has little left to wait for.
ExportResult write_tree(const Tree& tree, int fd, bool flush_soon) {
  ExportResult r;
  int error = 0;
  const auto write = [&](std::string_view piece) {
    const auto offset = static_cast<off64_t>(r.bytes);
    if (!write_all(fd, piece, error)) return false;
    if (flush_soon) ::sync_file_range(fd, offset, static_cast<off64_t>(piece.size()), SYNC_FILE_RANGE_WRITE);
    return true;
  };
  if (!stream_export(tree, write, r.bytes)) return failure(error == 0 ? EIO : error);
  return r;
}

}  // namespace

ExportResult check_export_target(const std::string& path) {
  if (path.empty() || path.find('\0') != std::string::npos || path.back() == '/') return failure(ENOENT);
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0) return failure(EEXIST);
  if (errno != ENOENT) return failure(errno);
  if (::stat(folder_of(path).c_str(), &st) != 0) return failure(errno);
  if (!S_ISDIR(st.st_mode)) return failure(ENOTDIR);
  return {};
}

ExportResult export_scan_file(const Tree& tree, const std::string& path) {
  ExportResult check = check_export_target(path);
  if (check.error != ExportError::none) return check;
  // Every step goes through one descriptor of the folder, so that the file
  // lands in the folder that was checked even when its path changes meanwhile.
  const std::string folder = folder_of(path);
  int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // A folder one may write in but not list is reached by path alone (its
  // own flush to the disk is then skipped).
  if (dir < 0 && errno == EACCES) dir = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return failure(errno);
  const std::string name = path.substr(path.find_last_of('/') + 1);
  std::string temp;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temp = ".tallyroot-export-" + random_suffix();
    // A new file of the user's own: the umask decides who else may read it.
    fd = ::openat(dir, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    ExportResult r = failure(errno);
    ::close(dir);
    return r;
  }
  ExportResult r = write_tree(tree, fd, true);
  if (r.error == ExportError::none && ::fsync(fd) != 0) r = failure(errno);
  if (::close(fd) != 0 && r.error == ExportError::none) r = failure(errno);
  if (r.error == ExportError::none) {
    // Never over an existing file, even one that appeared meanwhile.
    if (::renameat2(dir, temp.c_str(), dir, name.c_str(), RENAME_NOREPLACE) != 0) {
      int error = errno;
      if (error == EINVAL || error == ENOSYS) {
        error = ::linkat(dir, temp.c_str(), dir, name.c_str(), 0) == 0 ? 0 : errno;
      }
      if (error != 0) r = failure(error);
    }
  }
  ::unlinkat(dir, temp.c_str(), 0);  // gone already after a rename
  if (r.error == ExportError::none) ::fsync(dir);
  ::close(dir);
  return r;
}

ExportResult export_scan_fd(const Tree& tree, int fd) { return write_tree(tree, fd, false); }

}  // namespace tallyroot
