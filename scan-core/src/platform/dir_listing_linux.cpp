// Folder listing on Linux: readdir for the names, fstatat (never following
// links) for size, time and type. No file is ever opened.

#include <dirent.h>
#include <fcntl.h>
#include <malloc.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>

#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/task_arena.h>

#include "../dir_listing.hpp"

namespace tallyroot {
namespace {

std::int64_t seconds(const struct timespec& ts) { return ts.tv_sec < 0 ? 0 : static_cast<std::int64_t>(ts.tv_sec); }

// Opens a folder by path. Paths at or beyond PATH_MAX (very deep trees) are
// opened piecewise, each piece relative to the folder opened before it.
// The kernel's record layout for getdents64.
struct Dirent64 {
  std::uint64_t d_ino;
  std::int64_t d_off;
  unsigned short d_reclen;
  unsigned char d_type;
  // The terminated name follows at kNameOffset.
};
constexpr std::size_t kNameOffset = 19;

int open_folder(const std::string& path, bool follow_last) {
  const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (follow_last ? 0 : O_NOFOLLOW);
  if (path.size() < PATH_MAX) return ::open(path.c_str(), flags);

  int at = AT_FDCWD;
  std::size_t start = 0;
  while (path.size() - start >= PATH_MAX) {
    const std::size_t cut = path.rfind('/', start + PATH_MAX - 2);
    if (cut == std::string::npos || cut < start) {
      if (at != AT_FDCWD) ::close(at);
      errno = ENAMETOOLONG;
      return -1;
    }
    const std::string piece = cut == 0 ? std::string("/") : path.substr(start, cut - start);
    const int fd = ::openat(at, piece.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
    if (at != AT_FDCWD) ::close(at);
    if (fd < 0) return -1;
    at = fd;
    start = cut + 1;
  }
  const int fd = ::openat(at, path.c_str() + start, flags);
  const int saved = errno;
  if (at != AT_FDCWD) ::close(at);
  errno = saved;
  return fd;
}

}  // namespace

void release_free_memory() { ::malloc_trim(0); }

RootInfo stat_root(const std::string& path) {
  RootInfo info;
  struct stat st{};
  if (path.empty() || path.size() > std::numeric_limits<std::uint16_t>::max()) return info;
  if (::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return info;
  info.ok = true;
  info.modified = seconds(st.st_mtim);
  info.device = static_cast<std::uint64_t>(st.st_dev);
  return info;
}

namespace {

constexpr std::uint64_t kMaxNameBytes = std::numeric_limits<std::uint32_t>::max();

// Looks one entry up in the open folder `fd` (never following a link) and adds
// it to `out`: a file with its size and time, or a subfolder on `device`.
void add_entry(int fd, const char* name, std::uint16_t length, std::uint64_t device, Listing& out) {
  struct stat st{};
  if (::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno != ENOENT) out.broke_off = true;  // vanished entries are simply gone
    return;
  }
  if (S_ISLNK(st.st_mode)) return;
  if (S_ISDIR(st.st_mode)) {
    if (static_cast<std::uint64_t>(st.st_dev) != device) return;  // a mount point
    out.dirs.push_back({static_cast<std::uint32_t>(out.dir_names.size()), length, seconds(st.st_mtim),
                        static_cast<std::uint64_t>(st.st_dev)});
    out.dir_names.append(name, length);
  } else {
    const auto size = st.st_size < 0 ? 0u : static_cast<std::uint64_t>(st.st_size);
    out.files.emplace_back(size, seconds(st.st_mtim), length, false);
    out.names.append(name, length);
    out.bytes += size;
  }
}

// Appends `part` to `out`, keeping the listing order. False once the names
// would pass what 32-bit offsets can address.
bool merge(Listing& out, const Listing& part) {
  if (out.names.size() + out.dir_names.size() + part.names.size() + part.dir_names.size() > kMaxNameBytes)
    return false;
  const auto shift = static_cast<std::uint32_t>(out.dir_names.size());
  out.files.insert(out.files.end(), part.files.begin(), part.files.end());
  for (PendingDir d : part.dirs) {
    d.name_offset += shift;
    out.dirs.push_back(d);
  }
  out.names += part.names;
  out.dir_names += part.dir_names;
  out.bytes += part.bytes;
  out.broke_off = out.broke_off || part.broke_off;
  return true;
}

// Folders with more entries than this have their entries looked up in
// parallel blocks: one huge folder must not hold up the whole walk.
#if defined(__SANITIZE_THREAD__)
// ThreadSanitizer cannot see the hand-off inside the uninstrumented oneTBB and
// would check every name read by a block as a race; it walks serially.
constexpr std::size_t kParallelEntries = std::numeric_limits<std::size_t>::max();
#else
constexpr std::size_t kParallelEntries = 2048;
#endif
constexpr std::size_t kBlockEntries = 512;

}  // namespace

void list_folder(const std::string& path, std::uint64_t device, bool follow_link, Listing& out) {
  out.opened = false;
  out.broke_off = false;
  out.bytes = 0;
  out.names.clear();
  out.dir_names.clear();
  out.files.clear();
  out.dirs.clear();

  const int fd = open_folder(path, follow_link);
  if (fd < 0) return;
  out.opened = true;

  // First the names, read with getdents64 straight into a per-thread buffer
  // (no DIR allocation per folder); then one lookup per entry.
  constexpr std::size_t kBufferBytes = 64 * 1024;
  thread_local std::unique_ptr<char[]> buffer(new char[kBufferBytes]);
  thread_local std::string raw;                                          // names, each with its terminator
  thread_local std::vector<std::pair<std::size_t, std::uint16_t>> entries;  // offset in `raw`, length
  raw.clear();
  entries.clear();
  long filled = 0, at = 0;
  for (;;) {
    if (at >= filled) {
      filled = ::syscall(SYS_getdents64, fd, buffer.get(), kBufferBytes);
      at = 0;
      if (filled <= 0) {
        if (filled < 0) out.broke_off = true;
        break;
      }
    }
    const auto* e = reinterpret_cast<const Dirent64*>(buffer.get() + at);
    at += e->d_reclen;
    const char* name = reinterpret_cast<const char*>(e) + kNameOffset;
    if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
    if (e->d_type == DT_LNK) continue;  // links are never followed nor counted
    const std::size_t length = std::strlen(name);
    entries.push_back({raw.size(), static_cast<std::uint16_t>(length)});
    raw.append(name, length + 1);
  }

  if (entries.size() <= kParallelEntries) {
    for (const auto& [offset, length] : entries) {
      if (out.names.size() + out.dir_names.size() + length > kMaxNameBytes) {
        out.broke_off = true;
        break;
      }
      add_entry(fd, raw.data() + offset, length, device, out);
    }
  } else {
    const std::size_t blocks = (entries.size() + kBlockEntries - 1) / kBlockEntries;
    std::vector<Listing> parts(blocks);
    const std::string& names = raw;
    const auto& list = entries;
    // Isolated: while this thread waits it runs only these blocks, never
    // another folder's listing, which would reuse this thread's buffers.
    tbb::this_task_arena::isolate([&] {
      tbb::parallel_for(std::size_t{0}, blocks, [&](std::size_t b) {
        const std::size_t end = std::min(list.size(), (b + 1) * kBlockEntries);
        for (std::size_t i = b * kBlockEntries; i < end; ++i)
          add_entry(fd, names.data() + list[i].first, list[i].second, device, parts[b]);
      });
    });
    for (const Listing& part : parts) {
      if (!merge(out, part)) {
        out.broke_off = true;
        break;
      }
    }
  }
  ::close(fd);
  // A huge folder must not leave huge buffers behind on every thread.
  if (entries.capacity() > 8192) {
    std::vector<std::pair<std::size_t, std::uint16_t>>().swap(entries);
    std::string().swap(raw);
  }
}

}  // namespace tallyroot
