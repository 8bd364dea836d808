// Saving a tree to a file with POSIX calls.

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "scan_export.hpp"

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

ExportResult write_tree(const Tree& tree, int fd) {
  ExportResult r;
  int error = 0;
  if (!stream_export(tree, [&](std::string_view piece) { return write_all(fd, piece, error); }, r.bytes)) {
    return failure(error == 0 ? EIO : error);
  }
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
  const std::string folder = folder_of(path);
  std::string temp = folder + "/.tallyroot-export-XXXXXX";
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) return failure(errno);
  ::fchmod(fd, 0644);  // mkstemp makes it private to the owner
  ExportResult r = write_tree(tree, fd);
  if (r.error == ExportError::none && ::fsync(fd) != 0) r = failure(errno);
  if (::close(fd) != 0 && r.error == ExportError::none) r = failure(errno);
  if (r.error == ExportError::none) {
    // Never over an existing file, even one that appeared meanwhile.
    if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) != 0) {
      int error = errno;
      if (error == EINVAL || error == ENOSYS) {
        error = ::link(temp.c_str(), path.c_str()) == 0 ? 0 : errno;
      }
      if (error != 0) r = failure(error);
    }
  }
  ::unlink(temp.c_str());  // gone already after a rename
  if (r.error == ExportError::none) {
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
      ::fsync(dir);
      ::close(dir);
    }
  }
  return r;
}

ExportResult export_scan_fd(const Tree& tree, int fd) { return write_tree(tree, fd); }

}  // namespace tallyroot
