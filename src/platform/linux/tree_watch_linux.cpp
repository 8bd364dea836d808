// Following a folder with inotify: one watch per folder, placed on the very
// folder that was listed (opened without following links and checked by its
// device and inode before the watch goes on through /proc/self/fd), on one
// file system, mount points left out. The thread waits in poll() on the
// inotify descriptor and an eventfd that stops it, with a timeout set by the
// coalescer's next release.

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <thread>
#include <unordered_map>

#include "app/tree_watch.hpp"
#include "mountinfo_linux.hpp"
#include "path_join.hpp"
#include "platform/linux/place_walk_linux.hpp"

namespace tallyroot {
namespace {

using linux_platform::Fd;

// What a folder's watch reports: its entries made, removed, moved in or out,
// written or touched; the folder itself gone or moved. IN_EXCL_UNLINK leaves
// out writes to files already removed from it; IN_ONLYDIR refuses anything
// but a folder.
constexpr std::uint32_t kWatchMask = IN_CREATE | IN_DELETE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_FROM |
                                     IN_MOVED_TO | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR |
                                     IN_EXCL_UNLINK;

std::uint64_t system_watch_limit() {
  std::ifstream in("/proc/sys/fs/inotify/max_user_watches");
  std::uint64_t limit = 0;
  if (!(in >> limit)) return 0;
  return limit;
}

// A folder to watch: its path as shown, the same path with the root's links
// resolved (to compare with mount points), and the identity it was listed
// with (none for the root, which is opened following links as the scan did).
struct Todo {
  std::string shown;
  std::string real;
  bool is_root = false;
  dev_t dev = 0;
  ino_t ino = 0;
};

class LinuxTreeWatch final : public TreeWatch {
 public:
  LinuxTreeWatch(TreeWatchOptions options, Fd inotify, Fd stop, std::string real_root, dev_t root_dev)
      : options_(std::move(options)),
        inotify_(std::move(inotify)),
        stop_(std::move(stop)),
        real_root_(std::move(real_root)),
        root_dev_(root_dev),
        coalescer_(options_.root, options_.timing, options_.on_changed) {
    thread_ = std::thread([this] { run(); });
  }

  ~LinuxTreeWatch() override {
    stopping_.store(true);
    const std::uint64_t one = 1;
    // An eventfd write of 1 cannot fail short of overflowing its counter.
    [[maybe_unused]] const ssize_t n = ::write(stop_.get(), &one, sizeof one);
    thread_.join();
  }

  std::size_t watched() const override { return watched_count_.load(); }
  bool placed() const override { return placed_.load(); }

 private:
  void run();
  void read_mount_points();
  void walk(Todo first);
  bool watch(int fd, const Todo& todo);
  void forget_below(const std::string& shown);
  bool excluded(const std::string& shown, std::string_view name) const;
  void handle(const inotify_event& event);
  void drain();

  TreeWatchOptions options_;
  Fd inotify_;
  Fd stop_;
  std::string real_root_;
  dev_t root_dev_;
  ChangeCoalescer coalescer_;
  std::atomic<bool> stopping_{false};
  std::atomic<std::size_t> watched_count_{0};
  std::atomic<bool> placed_{false};
  bool limit_reached_ = false;
  std::set<std::string> mount_points_;  // resolved paths strictly below the root
  // Both ways between a watch and its folder's shown path; by path, ordered,
  // so that a folder's descendants lie in one run.
  std::unordered_map<int, std::string> folder_of_;
  std::map<std::string, int> watch_of_;
  std::thread thread_;
};

void LinuxTreeWatch::read_mount_points() {
  mount_points_.clear();
  for (const MountEntry& entry : read_mounts()) {
    if (entry.visible && entry.mount_point != real_root_ && path_within(entry.mount_point, real_root_)) {
      mount_points_.insert(entry.mount_point);
    }
  }
}

// Watches `fd`'s folder under `todo.shown`. False when it was not watched;
// the limit, once reached, is told once and no watch is tried again.
bool LinuxTreeWatch::watch(int fd, const Todo& todo) {
  if (limit_reached_) return false;
  int wd = -1;
  if (options_.max_watches != 0 && watched_count_.load() >= options_.max_watches) {
    errno = ENOSPC;
  } else {
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    wd = ::inotify_add_watch(inotify_.get(), self.c_str(), kWatchMask);
    // Without /proc the path is used, with its last name not followed.
    if (wd < 0 && errno == ENOENT) {
      wd = ::inotify_add_watch(inotify_.get(), todo.shown.c_str(),
                               kWatchMask | (todo.is_root ? 0 : IN_DONT_FOLLOW));
    }
  }
  if (wd < 0) {
    if (errno == ENOSPC) {
      limit_reached_ = true;
      if (options_.on_limit) options_.on_limit(options_.max_watches != 0 ? options_.max_watches : system_watch_limit());
    }
    return false;
  }
  // The same folder reached again (after an overflow, or moved back) keeps
  // its watch; the path it is known by becomes the new one.
  if (auto known = folder_of_.find(wd); known != folder_of_.end()) {
    watch_of_.erase(known->second);
    known->second = todo.shown;
  } else {
    folder_of_.emplace(wd, todo.shown);
  }
  watch_of_[todo.shown] = wd;
  watched_count_.store(folder_of_.size());
  return true;
}

// Watches the folder `first` and every folder below it, depth first with a
// stack of its own, so that neither deep nesting nor many open folders at
// once can exhaust the thread's stack or the process's descriptors.
void LinuxTreeWatch::walk(Todo first) {
  std::vector<Todo> stack;
  stack.push_back(std::move(first));
  while (!stack.empty() && !stopping_.load() && !limit_reached_) {
    Todo todo = std::move(stack.back());
    stack.pop_back();
    const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (todo.is_root ? 0 : O_NOFOLLOW);
    const int fd = ::open(todo.shown.c_str(), flags);
    if (fd < 0) continue;  // gone, or not readable: its parent's watch tells of a change
    struct stat st {};
    // Something else now stands at that path (not the folder that was
    // listed), or it lies on another file system.
    if (::fstat(fd, &st) != 0 || st.st_dev != root_dev_ || (!todo.is_root && st.st_ino != todo.ino) ||
        // The watch goes on before the listing is read, so that a folder made
        // in between is either listed or told of.
        !watch(fd, todo)) {
      ::close(fd);
      continue;
    }
    DIR* dir = ::fdopendir(fd);
    if (dir == nullptr) {
      ::close(fd);
      continue;
    }
    while (const dirent* entry = ::readdir(dir)) {
      const std::string_view name = entry->d_name;
      if (name == "." || name == "..") continue;
      if (entry->d_type != DT_DIR && entry->d_type != DT_UNKNOWN) continue;
      struct stat child {};
      if (::fstatat(::dirfd(dir), entry->d_name, &child, AT_SYMLINK_NOFOLLOW) != 0) continue;
      if (!S_ISDIR(child.st_mode) || child.st_dev != root_dev_) continue;
      Todo next{joined_path(todo.shown, name), joined_path(todo.real, name), false, child.st_dev, child.st_ino};
      if (mount_points_.contains(next.real) || excluded(next.shown, name)) continue;
      stack.push_back(std::move(next));
    }
    ::closedir(dir);  // closes fd as well
  }
}

// Whether the scan's rules leave the folder `shown` (named `name`) out.
bool LinuxTreeWatch::excluded(const std::string& shown, std::string_view name) const {
  const Exclusions* rules = options_.exclusions.get();
  if (rules == nullptr) return false;
  std::string_view relative = std::string_view(shown).substr(options_.root.size());
  while (!relative.empty() && relative.front() == '/') relative.remove_prefix(1);
  if (rules->excludes(name, relative)) return true;
  return rules->caches() && is_cache_folder(shown);
}

// Drops the watches of `shown` and every folder below it: the folder was
// moved away or removed, and its watches' paths no longer hold.
void LinuxTreeWatch::forget_below(const std::string& shown) {
  for (auto it = watch_of_.lower_bound(shown); it != watch_of_.end() && it->first.starts_with(shown);) {
    if (!path_within(it->first, shown)) {
      ++it;
      continue;
    }
    ::inotify_rm_watch(inotify_.get(), it->second);
    folder_of_.erase(it->second);
    it = watch_of_.erase(it);
  }
  watched_count_.store(folder_of_.size());
}

void LinuxTreeWatch::handle(const inotify_event& event) {
  const auto now = ChangeCoalescer::Clock::now();
  if (event.mask & IN_Q_OVERFLOW) {
    coalescer_.overflowed(now);
    // Folders made while events were lost have no watch yet.
    read_mount_points();
    walk(Todo{options_.root, real_root_, true});
    return;
  }
  const auto known = folder_of_.find(event.wd);
  if (known == folder_of_.end()) return;
  if (event.mask & IN_IGNORED) {
    watch_of_.erase(known->second);
    folder_of_.erase(known);
    watched_count_.store(folder_of_.size());
    return;
  }
  const std::string folder = known->second;
  if (event.mask & (IN_DELETE_SELF | IN_MOVE_SELF)) {
    // Told to the parent as well; the root has none that is watched.
    if (folder == options_.root) coalescer_.changed(folder, now);
    return;
  }
  coalescer_.changed(folder, now);
  if (!(event.mask & IN_ISDIR) || event.len == 0) return;
  const std::string child = joined_path(folder, event.name);
  if (event.mask & (IN_MOVED_FROM | IN_DELETE)) forget_below(child);
  if (event.mask & (IN_CREATE | IN_MOVED_TO)) {
    // The walk opens it without following a link and checks that it is
    // still the folder seen here.
    struct stat st {};
    if (::fstatat(AT_FDCWD, child.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode)) return;
    std::string real = real_root_ + child.substr(options_.root.size());
    if (mount_points_.contains(real) || excluded(child, event.name)) return;
    forget_below(child);  // a folder moved over another one
    walk(Todo{child, std::move(real), false, st.st_dev, st.st_ino});
  }
}

// Handles one read's worth of events. The loop comes back between reads, so
// that folders fall due and go out even while the events never stop.
void LinuxTreeWatch::drain() {
  alignas(inotify_event) char buffer[64 * 1024];
  const ssize_t n = ::read(inotify_.get(), buffer, sizeof buffer);
  if (n <= 0) return;  // EAGAIN: nothing more for now
  for (ssize_t at = 0; at < n;) {
    // Each event's name follows its fixed part, padded with zero bytes;
    // the buffer is aligned for the fixed part.
    const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
    handle(*event);
    at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
  }
}

void LinuxTreeWatch::run() {
  read_mount_points();
  walk(Todo{options_.root, real_root_, true});
  placed_.store(true);
  pollfd fds[2] = {{stop_.get(), POLLIN, 0}, {inotify_.get(), POLLIN, 0}};
  while (!stopping_.load()) {
    int timeout = -1;
    if (const auto due = coalescer_.next_due()) {
      const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*due - ChangeCoalescer::Clock::now());
      timeout = static_cast<int>(std::clamp<std::int64_t>(wait.count(), 0, INT_MAX));
    }
    const int ready = ::poll(fds, 2, timeout);
    if (ready < 0 && errno != EINTR) break;
    if (fds[0].revents != 0) break;
    if (fds[1].revents & POLLIN) drain();
    const auto now = ChangeCoalescer::Clock::now();
    if (const auto due = coalescer_.next_due(); due && *due <= now) coalescer_.release(now);
  }
}

}  // namespace

std::unique_ptr<TreeWatch> start_tree_watch(TreeWatchOptions options, std::string& why) {
  if (options.root.empty() || options.root.find('\0') != std::string::npos) {
    why = "not a folder";
    return nullptr;
  }
  struct stat st {};
  if (::stat(options.root.c_str(), &st) != 0) {
    why = std::strerror(errno);
    return nullptr;
  }
  if (!S_ISDIR(st.st_mode)) {
    why = "not a folder";
    return nullptr;
  }
  std::unique_ptr<char, decltype(&std::free)> real(::realpath(options.root.c_str(), nullptr), &std::free);
  if (!real) {
    why = std::strerror(errno);
    return nullptr;
  }
  Fd inotify(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
  if (!inotify) {
    // EMFILE here is the limit of inotify instances, not of watches.
    why = std::strerror(errno);
    return nullptr;
  }
  Fd stop(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (!stop) {
    why = std::strerror(errno);
    return nullptr;
  }
  return std::make_unique<LinuxTreeWatch>(std::move(options), std::move(inotify), std::move(stop), real.get(),
                                          st.st_dev);
}

}  // namespace tallyroot
