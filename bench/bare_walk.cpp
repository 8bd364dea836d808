// The floor of any scan that looks up every entry: a parallel walk that
// opens each folder by its path, reads its names with getdents64
// into a large buffer, looks each one up with fstatat (never following a
// link), descends into the folders on the scanned file system and adds up
// the disk usage. It keeps nothing, builds nothing and frees nothing.
//   bare_walk PATH
// prints "BYTES bytes, FILES files, DIRS folders" (every name of a file
// with several counts, as does each link's own size), and on standard error
// how many folders could not be opened. It runs on as many pool
// threads as a scan would (TALLYROOT_THREADS, else twice the processors this
// process may use, 4 to 32), with the same kind of work-stealing pool.

#include <fcntl.h>
#include <oneapi/tbb/global_control.h>
#include <oneapi/tbb/task_arena.h>
#include <oneapi/tbb/task_group.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "cpu_budget.hpp"
#include "scanner.hpp"

namespace {

constexpr std::size_t kBufferBytes = 64 * 1024;
constexpr std::size_t kNameOffset = 19;  // of the name in a getdents64 record

struct Totals {
  std::atomic<std::uint64_t> bytes{0};
  std::atomic<std::uint64_t> files{0};
  std::atomic<std::uint64_t> dirs{0};
  std::atomic<std::uint64_t> unopened{0};  // folders that could not be opened
};

struct Dirent64 {
  std::uint64_t d_ino;
  std::int64_t d_off;
  unsigned short d_reclen;
  unsigned char d_type;
};

struct Part {
  std::uint64_t bytes = 0;
  std::uint64_t files = 0;
  std::vector<std::string> subfolders;
};

// Looks up the names of [begin, end) in the open folder `fd`.
void look_up(int fd, const char* const* begin, const char* const* end, std::uint64_t device, Part& out) {
  for (const char* const* p = begin; p != end; ++p) {
    struct stat st {};
    if (::fstatat(fd, *p, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    out.bytes += static_cast<std::uint64_t>(st.st_blocks) * 512;
    if (S_ISDIR(st.st_mode)) {
      if (static_cast<std::uint64_t>(st.st_dev) == device) out.subfolders.emplace_back(*p);
    } else {
      ++out.files;
    }
  }
}

// The names of one read, the dot entries left out.
void parse(const char* buffer, long filled, std::vector<const char*>& names) {
  for (long at = 0; at < filled;) {
    const auto* e = reinterpret_cast<const Dirent64*>(buffer + at);
    at += e->d_reclen;
    const char* name = reinterpret_cast<const char*>(e) + kNameOffset;
    if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
    names.push_back(name);
  }
}

// Walks the open folder `fd` at `path` (closing it) and everything below it on
// `device`. A folder is read into a buffer of this thread's and looked up as
// it is read; a big one (a first read of more than a block of names, or a
// full buffer) is read on into buffers of its own while blocks of what was
// read are looked up in parallel, as one big folder would otherwise hold up
// the whole walk.
void walk(int fd, const std::string& path, std::uint64_t device, Totals& totals) {
  constexpr std::size_t kBlock = 512;
  thread_local std::unique_ptr<char[]> buffer(new char[kBufferBytes]);
  std::vector<const char*> names;
  std::deque<Part> parts(1);  // stable while parts are added
  long filled = ::syscall(SYS_getdents64, fd, buffer.get(), kBufferBytes);
  if (filled > 0) parse(buffer.get(), filled, names);
  const bool big = static_cast<std::size_t>(filled) + 512 > kBufferBytes || names.size() > kBlock;
  std::vector<std::unique_ptr<char[]>> buffers;
  if (!big) {
    // No task runs on this thread before the buffer is read through.
    while (filled > 0) {
      look_up(fd, names.data(), names.data() + names.size(), device, parts[0]);
      names.clear();
      filled = ::syscall(SYS_getdents64, fd, buffer.get(), kBufferBytes);
      if (filled > 0) parse(buffer.get(), filled, names);
    }
  } else {
    // Blocks are looked up while the rest is read. Other folders' walks may
    // run on this thread while it waits for them: what this folder read
    // stays in buffers of its own.
    buffers.push_back(std::move(buffer));
    buffer.reset(new char[kBufferBytes]);
    std::deque<std::vector<const char*>> block_names;  // stable while blocks are added
    tbb::task_group blocks;
    for (;;) {
      for (std::size_t first = 0; first < names.size(); first += kBlock) {
        auto& mine = block_names.emplace_back(names.begin() + first,
                                              names.begin() + std::min(names.size(), first + kBlock));
        Part& part = block_names.size() == 1 ? parts[0] : parts.emplace_back();
        blocks.run([fd, device, &mine, &part] { look_up(fd, mine.data(), mine.data() + mine.size(), device, part); });
      }
      names.clear();
      auto& next = buffers.emplace_back(new char[kBufferBytes]);
      filled = ::syscall(SYS_getdents64, fd, next.get(), kBufferBytes);
      if (filled <= 0) break;
      parse(next.get(), filled, names);
    }
    blocks.wait();
  }
  buffers.clear();
  std::uint64_t bytes = 0;
  std::uint64_t files = 0;
  std::vector<std::string> subfolders;
  for (Part& p : parts) {
    bytes += p.bytes;
    files += p.files;
    for (std::string& s : p.subfolders) subfolders.push_back(std::move(s));
  }
  totals.bytes.fetch_add(bytes, std::memory_order_relaxed);
  totals.files.fetch_add(files, std::memory_order_relaxed);
  totals.dirs.fetch_add(1, std::memory_order_relaxed);
  // Each subfolder opens by its whole path: on Linux many threads opening
  // folders relative to one shared open parent are slower than that.
  ::close(fd);
  tbb::task_group group;
  for (const std::string& name : subfolders) {
    group.run([&path, &name, device, &totals] {
      std::string sub_path = path;
      if (sub_path.back() != '/') sub_path.push_back('/');
      sub_path += name;
      const int sub = ::openat(AT_FDCWD, sub_path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
      if (sub >= 0)
        walk(sub, sub_path, device, totals);
      else
        totals.unopened.fetch_add(1, std::memory_order_relaxed);
    });
  }
  group.wait();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: bare_walk PATH\n", stderr);
    return 2;
  }
  struct stat st {};
  const int fd = ::open(argv[1], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0 || ::fstat(fd, &st) != 0) {
    std::fprintf(stderr, "bare_walk: cannot open %s: %s\n", argv[1], std::strerror(errno));
    return 1;
  }
  bool bad = false;
  const std::optional<unsigned> asked = tallyroot::threads_from_environment(bad);
  const unsigned threads = asked ? *asked : tallyroot::pool_threads(tallyroot::cpu_budget());

  Totals totals;
  totals.bytes = static_cast<std::uint64_t>(st.st_blocks) * 512;
  {
    tbb::global_control parallelism(tbb::global_control::max_allowed_parallelism, threads + 1);
    tbb::task_arena pool(static_cast<int>(threads), 0);
    std::promise<void> done;
    auto finished = done.get_future();
    pool.enqueue([&] {
      walk(fd, argv[1], static_cast<std::uint64_t>(st.st_dev), totals);
      done.set_value();
    });
    finished.get();
  }
  std::printf("%llu bytes, %llu files, %llu folders\n", static_cast<unsigned long long>(totals.bytes.load()),
              static_cast<unsigned long long>(totals.files.load()),
              static_cast<unsigned long long>(totals.dirs.load()));
  if (totals.unopened.load() > 0)
    std::fprintf(stderr, "bare_walk: %llu folders could not be opened\n",
                 static_cast<unsigned long long>(totals.unopened.load()));
  return 0;
}
