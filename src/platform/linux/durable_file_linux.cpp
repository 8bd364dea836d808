#include "app/durable_file.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <random>

namespace tallyroot::files {
namespace {

std::string system_text(const char* what, int error) { return std::string(what) + ": " + std::strerror(error); }

class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  Descriptor& operator=(Descriptor&& other) noexcept {
    if (this != &other) {
      if (fd_ >= 0) ::close(fd_);
      fd_ = other.release();
    }
    return *this;
  }
  int get() const { return fd_; }
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  // Closes now and reports a late write error.
  int close() {
    const int r = ::close(fd_);
    fd_ = -1;
    return r;
  }

 private:
  int fd_;
};

std::optional<std::string> write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return system_text("write", errno);
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return std::nullopt;
}

// False for "", "." and ".." and for names with a slash, which never name an
// entry of the folder itself.
bool plain_name(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

std::string open_text(int error) {
  switch (error) {
    case ELOOP: return "is a symbolic link";
    case ENOTDIR: return "is not a folder";
    default: return std::string("cannot be opened: ") + std::strerror(error);
  }
}

// Opens a folder relative to `at` (or by path when `at` is AT_FDCWD), never
// through a final link: the descriptor, or -1 with `out` telling why.
int open_at(int at, const std::string& name, bool create, OpenedFolder& out) {
  if (create && ::mkdirat(at, name.c_str(), 0700) != 0 && errno != EEXIST) {
    out.error = std::string("cannot be made: ") + std::strerror(errno);
    return -1;
  }
  const int fd = ::openat(at, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    int error = errno;
    // A link to a folder fails as "not a folder" under O_DIRECTORY.
    struct stat info {};
    if (error == ENOTDIR && ::fstatat(at, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode)) {
      error = ELOOP;
    }
    out.missing = error == ENOENT;
    out.error = open_text(error);
  }
  return fd;
}

// A name for a temporary file that no other writer picks at the same time.
std::string temporary_name() {
  static std::atomic<std::uint64_t> counter{0};
  static const std::uint64_t salt = [] {
    std::random_device random;
    return (static_cast<std::uint64_t>(random()) << 32) ^ random();
  }();
  char text[48];
  std::snprintf(text, sizeof text, ".tmp-%ld-%016llx", static_cast<long>(::getpid()),
                static_cast<unsigned long long>(salt + counter.fetch_add(1) * 0x9E3779B97F4A7C15ull));
  return text;
}

// Reads from a descriptor until `out` holds `count` bytes or the file ends.
std::optional<std::string> read_up_to(int fd, std::size_t count, std::string& out) {
  out.resize(count);
  std::size_t got = 0;
  while (got < out.size()) {
    const ssize_t n = ::read(fd, out.data() + got, out.size() - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      out.clear();
      return system_text("read", errno);
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  out.resize(got);
  return std::nullopt;
}

// Opens `name` in the folder `dir` for reading: a regular file, never through
// a link, and without waiting on a pipe (O_NONBLOCK). Its size goes to `size`.
std::optional<std::string> open_regular(int dir, const std::string& name, Descriptor& file, std::uint64_t& size) {
  if (!plain_name(name)) return "not a name in the folder";
  file = Descriptor(::openat(dir, name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
  if (file.get() < 0) return errno == ELOOP ? std::string("is a symbolic link") : system_text("open", errno);
  struct stat info {};
  if (::fstat(file.get(), &info) != 0) return system_text("stat", errno);
  if (!S_ISREG(info.st_mode)) return "not a regular file";
  size = static_cast<std::uint64_t>(info.st_size);
  return std::nullopt;
}

}  // namespace

struct Folder::State {
  explicit State(int fd) : fd(fd) {}
  ~State() { ::close(fd); }
  int fd;
};

Folder::Folder() = default;
Folder::Folder(std::unique_ptr<State> state) : state_(std::move(state)) {}
Folder::~Folder() = default;
Folder::Folder(Folder&&) noexcept = default;
Folder& Folder::operator=(Folder&&) noexcept = default;
Folder::operator bool() const { return state_ != nullptr; }

OpenedFolder Folder::open(const std::string& path, bool create) {
  if (path.empty() || path[0] != '/') return OpenedFolder{Folder(), "is not an absolute path", false};
  if (create) {
    for (std::size_t at = 1; at < path.size(); ++at) {
      if (path[at] != '/') continue;
      if (::mkdir(path.substr(0, at).c_str(), 0700) != 0 && errno != EEXIST) {
        return OpenedFolder{Folder(), std::string("cannot be made: ") + std::strerror(errno), false};
      }
    }
  }
  OpenedFolder out;
  const int fd = open_at(AT_FDCWD, path, create, out);
  if (fd >= 0) out.folder = Folder(std::make_unique<State>(fd));
  return out;
}

OpenedFolder Folder::child(const std::string& name, bool create) const {
  if (!state_) return OpenedFolder{Folder(), "has no folder above it", false};
  if (!plain_name(name)) return OpenedFolder{Folder(), "is not a name in the folder", false};
  OpenedFolder out;
  const int fd = open_at(state_->fd, name, create, out);
  if (fd >= 0) out.folder = Folder(std::make_unique<State>(fd));
  return out;
}

std::optional<std::string> Folder::not_private() const {
  if (!state_) return "no folder";
  struct stat info {};
  if (::fstat(state_->fd, &info) != 0) return std::string("cannot be checked: ") + std::strerror(errno);
  if (info.st_uid != ::geteuid()) return "belongs to another user";
  if (info.st_mode & (S_IWGRP | S_IWOTH)) return "can be written by other users";
  return std::nullopt;
}

std::vector<std::string> Folder::names() const {
  std::vector<std::string> out;
  if (!state_) return out;
  // A descriptor of its own: readdir moves the offset of the one it reads.
  const int fd = ::openat(state_->fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return out;
  DIR* dir = ::fdopendir(fd);
  if (!dir) {
    ::close(fd);
    return out;
  }
  while (dirent* e = ::readdir(dir)) {
    const std::string_view name = e->d_name;
    if (name != "." && name != "..") out.emplace_back(name);
  }
  ::closedir(dir);
  return out;
}

std::optional<std::string> Folder::read_file(const std::string& name, std::size_t limit, std::string& out) const {
  out.clear();
  if (!state_) return "no folder";
  Descriptor file;
  std::uint64_t size = 0;
  if (auto error = open_regular(state_->fd, name, file, size)) return error;
  if (size > limit) return "too large";
  return read_up_to(file.get(), static_cast<std::size_t>(size), out);
}

std::optional<std::string> Folder::read_start(const std::string& name, std::size_t count, std::string& out) const {
  out.clear();
  if (!state_) return "no folder";
  Descriptor file;
  std::uint64_t size = 0;
  if (auto error = open_regular(state_->fd, name, file, size)) return error;
  return read_up_to(file.get(), static_cast<std::size_t>(std::min<std::uint64_t>(count, size)), out);
}

DurableWrite Folder::write_new_file(std::string_view bytes, const std::function<std::string(unsigned)>& name,
                                    unsigned attempts) const {
  DurableWrite result;
  if (!state_) {
    result.error = "no folder";
    return result;
  }
  const int dir = state_->fd;
  // Made with O_EXCL, the temporary file is never an existing file or link.
  std::string temp_name;
  int fd = -1;
  for (int tries = 0; tries < 16 && fd < 0; ++tries) {
    temp_name = temporary_name();
    fd = ::openat(dir, temp_name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 && errno != EEXIST) {
      result.error = system_text("create", errno);
      return result;
    }
  }
  if (fd < 0) {
    result.error = "no free temporary name";
    return result;
  }
  Descriptor file(fd);
  auto give_up = [&](std::string error) {
    ::unlinkat(dir, temp_name.c_str(), 0);
    result.error = std::move(error);
    return result;
  };
  if (auto error = write_all(file.get(), bytes)) return give_up(*error);
  if (::fsync(file.get()) != 0) return give_up(system_text("fsync", errno));
  if (file.close() != 0) return give_up(system_text("close", errno));
  for (unsigned attempt = 0; attempt < attempts; ++attempt) {
    const std::string target = name(attempt);
    if (!plain_name(target)) return give_up("not a name in the folder");
    if (::renameat2(dir, temp_name.c_str(), dir, target.c_str(), RENAME_NOREPLACE) == 0) {
      result.name = target;
      // The rename itself lasts only once the folder is flushed; a failure
      // here leaves a whole file in place, which is kept.
      ::fsync(dir);
      return result;
    }
    if (errno != EEXIST) return give_up(system_text("rename", errno));
  }
  return give_up("no free name");
}

bool Folder::remove_file(const std::string& name) const {
  return state_ && plain_name(name) && ::unlinkat(state_->fd, name.c_str(), 0) == 0;
}

void Folder::remove_empty_folder(const std::string& name) const {
  if (state_ && plain_name(name)) ::unlinkat(state_->fd, name.c_str(), AT_REMOVEDIR);
}

bool Folder::exists(const std::string& name) const {
  struct stat info {};
  return state_ && plain_name(name) && ::fstatat(state_->fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
}

Folder::Lock Folder::lock() const {
  Lock out;
  if (!state_) return out;
  // A lock belongs to an open file, so each holder opens the folder anew:
  // two locks of one process then exclude each other too.
  Descriptor fd(::openat(state_->fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() < 0) return out;
  int r;
  do {
    r = ::flock(fd.get(), LOCK_EX);
  } while (r != 0 && errno == EINTR);
  if (r != 0) return out;
  out.held_ = std::make_shared<Descriptor>(fd.release());  // closing it releases the lock
  return out;
}

}  // namespace tallyroot::files
