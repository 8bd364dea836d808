// What the trash folders of one file system take on the disk: a walk of each
// checked trash directory through descriptors, like `du -s -B1 -x`, bounded
// by a deadline. A trash that has not changed since it was last measured in
// full is answered from memory.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <tuple>
#include <utility>

#include "app/trash_usage.hpp"
#include "platform/linux/trash_bins_linux.hpp"

namespace tallyroot {
namespace {

using namespace linux_platform;

// Folders nested deeper than this are left out (and the measure marked
// incomplete), so that the walk's open descriptors stay bounded.
constexpr int kMaxDepth = 256;
// How often the walk looks at the clock.
constexpr unsigned kClockEvery = 256;

std::uint64_t blocks_bytes(const struct stat& st) { return static_cast<std::uint64_t>(st.st_blocks) * 512u; }

class Walk {
 public:
  Walk(dev_t device, Deadline deadline) : device_(device), deadline_(deadline) {}

  // Adds the folder open at `fd` (O_RDONLY, its own blocks included) and
  // everything below it on the same file system.
  void folder(int fd, const struct stat& self, int depth) {
    bytes_ += blocks_bytes(self);
    struct CloseDir {
      void operator()(DIR* d) const { closedir(d); }
    };
    std::unique_ptr<DIR, CloseDir> dir(fdopendir(fd));
    if (!dir) {
      close(fd);
      complete_ = false;
      return;
    }
    while (const dirent* e = readdir(dir.get())) {
      const std::string_view name = e->d_name;
      if (name == "." || name == "..") continue;
      if (++seen_ % kClockEvery == 0 && std::chrono::steady_clock::now() >= deadline_) stopped_ = true;
      if (stopped_) {
        complete_ = false;
        return;
      }
      struct stat st {};
      if (fstatat(dirfd(dir.get()), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT) complete_ = false;
        continue;
      }
      if (st.st_dev != device_) continue;  // another file system mounted here
      if (S_ISDIR(st.st_mode)) {
        if (depth + 1 >= kMaxDepth) {
          complete_ = false;
          continue;
        }
        const int child = openat(dirfd(dir.get()), e->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        struct stat now {};
        if (child < 0 || fstat(child, &now) != 0 || now.st_ino != st.st_ino || now.st_dev != st.st_dev) {
          if (child >= 0) close(child);
          complete_ = false;  // it changed under the walk
          continue;
        }
        folder(child, now, depth + 1);
        if (stopped_) return;
        continue;
      }
      if (st.st_nlink > 1 && !linked_.insert(st.st_ino).second) continue;
      bytes_ += blocks_bytes(st);
    }
  }

  std::uint64_t bytes() const { return bytes_; }
  bool complete() const { return complete_; }

 private:
  dev_t device_;
  Deadline deadline_;
  std::uint64_t bytes_ = 0;
  unsigned seen_ = 0;
  bool complete_ = true;
  bool stopped_ = false;
  std::set<ino_t> linked_;
};

// What a trash directory looked like when it was last measured in full.
// Items come and go in files/ and info/, which changes their times; nothing
// edits an item inside the trash.
struct Stamp {
  std::tuple<long, long, long, long, long, long> times{};
  bool operator==(const Stamp&) const = default;
};

Stamp stamp_of(const OpenBin& bin) {
  struct stat dir {}, files {}, info {};
  fstat(bin.dir.get(), &dir);
  if (bin.files) fstat(bin.files.get(), &files);
  fstat(bin.info.get(), &info);
  return Stamp{{dir.st_mtim.tv_sec, dir.st_mtim.tv_nsec, files.st_mtim.tv_sec, files.st_mtim.tv_nsec,
                info.st_mtim.tv_sec, info.st_mtim.tv_nsec}};
}

struct Measured {
  Stamp stamp;
  std::uint64_t bytes = 0;
};

std::mutex cache_mutex;
std::map<std::pair<dev_t, ino_t>, Measured>& cache() {
  static auto* kept = new std::map<std::pair<dev_t, ino_t>, Measured>;
  return *kept;
}

}  // namespace

TrashUsage trash_usage(const std::string& mount_point, Deadline deadline) {
  TrashUsage out;
  std::set<std::pair<dev_t, ino_t>> done;
  for (const OpenBin& bin : mount_bins(mount_point)) {
    struct stat st {};
    if (fstat(bin.dir.get(), &st) != 0 || !done.insert({st.st_dev, st.st_ino}).second) continue;
    const std::pair key{st.st_dev, st.st_ino};
    const Stamp stamp = stamp_of(bin);
    std::optional<std::uint64_t> bytes;
    {
      std::lock_guard lock(cache_mutex);
      if (auto it = cache().find(key); it != cache().end() && it->second.stamp == stamp) bytes = it->second.bytes;
    }
    if (!bytes) {
      const int fd = openat(bin.dir.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (fd < 0) {
        out.complete = false;
        continue;
      }
      Walk walk(st.st_dev, deadline);
      walk.folder(fd, st, 0);
      bytes = walk.bytes();
      if (walk.complete()) {
        std::lock_guard lock(cache_mutex);
        cache()[key] = Measured{stamp, *bytes};
      } else {
        out.complete = false;
      }
    }
    out.folders.push_back(TrashFolder{bin.bin.dir, *bytes});
    out.bytes += *bytes;
  }
  return out;
}

}  // namespace tallyroot
