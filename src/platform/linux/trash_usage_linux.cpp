// What the trash folders of one file system take on the disk: a walk of each
// checked trash directory through descriptors, like `du -s -B1 -x`. The walk
// runs on a thread of its own; a caller waits for it until its deadline and
// otherwise takes what it has counted so far, while the walk goes on to the
// end for the next caller. A trash that has not changed since it was last
// measured is answered from memory.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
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

std::uint64_t blocks_bytes(const struct stat& st) { return static_cast<std::uint64_t>(st.st_blocks) * 512u; }

class Walk {
 public:
  // Adds every byte it counts to `progress` as it goes, for callers that
  // cannot wait for the end.
  Walk(dev_t device, std::atomic<std::uint64_t>& progress) : device_(device), progress_(progress) {}

  // Adds the folder open at `fd` (O_RDONLY, its own blocks included) and
  // everything below it on the same file system.
  void folder(int fd, const struct stat& self, int depth) {
    add(blocks_bytes(self));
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
        continue;
      }
      if (st.st_nlink > 1 && !linked_.insert(st.st_ino).second) continue;
      add(blocks_bytes(st));
    }
  }

  std::uint64_t bytes() const { return bytes_; }
  bool complete() const { return complete_; }

 private:
  void add(std::uint64_t bytes) {
    bytes_ += bytes;
    progress_.store(bytes_, std::memory_order_relaxed);
  }

  dev_t device_;
  std::atomic<std::uint64_t>& progress_;
  std::uint64_t bytes_ = 0;
  bool complete_ = true;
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

// One walk of one trash directory, as it was when the walk started.
struct Job {
  explicit Job(Stamp s) : stamp(s) {}
  const Stamp stamp;
  std::atomic<std::uint64_t> counted{0};
  // Guarded by jobs_mutex.
  bool done = false;
  bool complete = false;
  std::uint64_t bytes = 0;
};

std::mutex jobs_mutex;
std::condition_variable jobs_done;
std::map<std::pair<dev_t, ino_t>, std::shared_ptr<Job>>& jobs() {
  static auto* kept = new std::map<std::pair<dev_t, ino_t>, std::shared_ptr<Job>>;  // lives as long as the process
  return *kept;
}

// Starts the walk of the trash directory open at `fd` (O_RDONLY, taken over).
void start_walk(const std::shared_ptr<Job>& job, int fd, const struct stat& top) {
  std::thread([job, fd, top] {
    Walk walk(top.st_dev, job->counted);
    walk.folder(fd, top, 0);
    std::lock_guard lock(jobs_mutex);
    job->bytes = walk.bytes();
    job->complete = walk.complete();
    job->done = true;
    jobs_done.notify_all();
  }).detach();
}

}  // namespace

TrashUsage trash_usage(const std::string& mount_point, Deadline deadline) {
  TrashUsage out;
  std::set<std::pair<dev_t, ino_t>> seen;
  for (const OpenBin& bin : mount_bins(mount_point)) {
    struct stat st {};
    if (fstat(bin.dir.get(), &st) != 0 || !seen.insert({st.st_dev, st.st_ino}).second) continue;
    const std::pair key{st.st_dev, st.st_ino};
    const Stamp stamp = stamp_of(bin);
    std::unique_lock lock(jobs_mutex);
    std::shared_ptr<Job>& slot = jobs()[key];
    if (!slot || !(slot->stamp == stamp)) {
      const int fd = openat(bin.dir.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (fd < 0) {
        out.complete = false;
        continue;
      }
      slot = std::make_shared<Job>(stamp);
      start_walk(slot, fd, st);
    }
    const std::shared_ptr<Job> job = slot;
    jobs_done.wait_until(lock, deadline, [&] { return job->done; });
    std::uint64_t bytes = job->counted.load(std::memory_order_relaxed);
    if (job->done) {
      bytes = job->bytes;
      if (!job->complete) out.complete = false;
    } else {
      out.complete = false;
    }
    lock.unlock();
    out.folders.push_back(TrashFolder{bin.bin.dir, bytes});
    out.bytes += bytes;
  }
  return out;
}

}  // namespace tallyroot
