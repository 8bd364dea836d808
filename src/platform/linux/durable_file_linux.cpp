#include "platform/durable_file.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tallyroot::files {
namespace {

std::string system_text(const char* what, int error) { return std::string(what) + ": " + std::strerror(error); }

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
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

}  // namespace

DurableWrite write_new_file(const std::string& folder, std::string_view bytes,
                            const std::function<std::string(unsigned)>& name, unsigned attempts) {
  DurableWrite result;
  Descriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() < 0) {
    result.error = system_text("open folder", errno);
    return result;
  }
  std::string temp = folder + "/.tmp-XXXXXX";
  Descriptor file(::mkostemp(temp.data(), O_CLOEXEC));
  if (file.get() < 0) {
    result.error = system_text("create", errno);
    return result;
  }
  const std::string temp_name = temp.substr(folder.size() + 1);
  auto give_up = [&](std::string error) {
    ::unlinkat(dir.get(), temp_name.c_str(), 0);
    result.error = std::move(error);
    return result;
  };
  if (auto error = write_all(file.get(), bytes)) return give_up(*error);
  if (::fsync(file.get()) != 0) return give_up(system_text("fsync", errno));
  if (file.close() != 0) return give_up(system_text("close", errno));
  for (unsigned attempt = 0; attempt < attempts; ++attempt) {
    const std::string target = name(attempt);
    if (::renameat2(dir.get(), temp_name.c_str(), dir.get(), target.c_str(), RENAME_NOREPLACE) == 0) {
      result.name = target;
      // The rename itself lasts only once the folder is flushed; a failure
      // here leaves a whole file in place, which is kept.
      ::fsync(dir.get());
      return result;
    }
    if (errno != EEXIST) return give_up(system_text("rename", errno));
  }
  return give_up("no free name");
}

std::optional<std::string> make_private_folders(const std::string& path) {
  if (path.empty()) return "no folder";
  for (std::size_t at = 1; at <= path.size(); ++at) {
    if (at != path.size() && path[at] != '/') continue;
    const std::string part = path.substr(0, at);
    if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return system_text("mkdir", errno);
  }
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return system_text("stat", errno);
  if (!S_ISDIR(info.st_mode)) return "not a folder";
  return std::nullopt;
}

std::optional<std::string> read_small_file(const std::string& path, std::size_t limit, std::string& out) {
  Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  if (file.get() < 0) return system_text("open", errno);
  struct stat info {};
  if (::fstat(file.get(), &info) != 0) return system_text("stat", errno);
  if (!S_ISREG(info.st_mode)) return "not a regular file";
  if (static_cast<std::uint64_t>(info.st_size) > limit) return "too large";
  out.resize(static_cast<std::size_t>(info.st_size));
  std::size_t got = 0;
  while (got < out.size()) {
    const ssize_t n = ::read(file.get(), out.data() + got, out.size() - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      return system_text("read", errno);
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  out.resize(got);
  return std::nullopt;
}

std::vector<std::string> folder_names(const std::string& folder) {
  std::vector<std::string> out;
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return out;
  while (dirent* e = ::readdir(dir)) {
    const std::string_view name = e->d_name;
    if (name != "." && name != "..") out.emplace_back(name);
  }
  ::closedir(dir);
  return out;
}

bool remove_file(const std::string& path) { return ::unlink(path.c_str()) == 0; }

void remove_empty_folder(const std::string& path) { ::rmdir(path.c_str()); }

bool exists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

}  // namespace tallyroot::files
