// Folder listing on Linux: getdents64 for the names, fstatat (never following
// links) for size, time and type. No file is ever opened; a symbolic link is
// looked up for its own size only.

#include <dirent.h>
#include <fcntl.h>
#include <malloc.h>
#include <oneapi/tbb/task_arena.h>
#include <oneapi/tbb/task_group.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <deque>
#include <limits>
#include <memory>
#include <vector>

#include "dir_listing.hpp"
#include "saturating.hpp"
#include "stat_measure_linux.hpp"

namespace tallyroot {
namespace {


// The kernel's record layout for getdents64.
struct Dirent64 {
  std::uint64_t d_ino;
  std::int64_t d_off;
  unsigned short d_reclen;
  unsigned char d_type;
  // The terminated name follows at kNameOffset.
};
constexpr std::size_t kNameOffset = 19;

// Opens a folder by path. Paths at or beyond PATH_MAX (very deep trees) are
// opened piecewise, each piece relative to the folder opened before it.

int open_by_path(const std::string& path, bool follow_last) {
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

void keep_large_blocks_mapped() {
  // glibc raises its mapping threshold to the size of every mapped block
  // that is freed; after one dropped tree, the next tree's arrays would come
  // from the heap and stay there. Setting the threshold keeps it fixed.
  static const bool once = [] { return ::mallopt(M_MMAP_THRESHOLD, 128 * 1024) == 1; }();
  (void)once;
}

RootInfo stat_root(const std::string& path, bool apparent) {
  RootInfo info;
  struct stat st {};
  if (path.empty() || path.size() > std::numeric_limits<std::uint16_t>::max()) return info;
  if (::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return info;
  info.ok = true;
  info.modified = stat_seconds(st.st_mtim);
  info.device = static_cast<std::uint64_t>(st.st_dev);
  info.own_size = measured_size(st, apparent);
  info.own_other = measured_size(st, !apparent);
  return info;
}

namespace {

constexpr std::uint64_t kMaxNameBytes = std::numeric_limits<std::uint32_t>::max();

// One entry of a listing: where its name is in the buffer it was read into,
// and its length.
struct RawEntry {
  std::uint32_t offset;
  std::uint16_t length;
};

// Looks one entry up in the open folder `fd` (never following a link) and adds
// it to `out`: a file with its size and time, a subfolder on `device` with its
// own size, or a symbolic link with its own size.
void add_entry(int fd, const char* name, std::uint16_t length, std::uint64_t device, Listing& out) {
  struct stat st {};
  if (::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno != ENOENT) out.broke_off = true;  // vanished entries are simply gone
    return;
  }
  if (S_ISLNK(st.st_mode)) {
    out.symlinks.push_back({static_cast<std::uint32_t>(out.symlink_names.size()), length,
                            measured_size(st, out.apparent), measured_size(st, !out.apparent),
                            stat_seconds(st.st_mtim), static_cast<std::uint64_t>(st.st_ino), st.st_nlink > 1});
    out.symlink_names.append(name, length);
    return;
  }
  if (S_ISDIR(st.st_mode)) {
    if (static_cast<std::uint64_t>(st.st_dev) != device) return;  // a mount point
    out.dirs.push_back({static_cast<std::uint32_t>(out.dir_names.size()), length, stat_seconds(st.st_mtim),
                        static_cast<std::uint64_t>(st.st_dev), measured_size(st, out.apparent),
                        measured_size(st, !out.apparent)});
    out.dir_names.append(name, length);
  } else {
    const std::uint64_t size = measured_size(st, out.apparent);
    const bool executable = S_ISREG(st.st_mode) && (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH));
    if (st.st_nlink > 1)
      out.links.push_back({static_cast<std::uint64_t>(st.st_ino), static_cast<std::uint32_t>(out.files.size()),
                           static_cast<std::uint32_t>(std::min<nlink_t>(st.st_nlink, UINT32_MAX)), false});
    out.files.emplace_back(size, stat_seconds(st.st_mtim), length, false, executable);
    const std::uint64_t other = measured_size(st, !out.apparent);
    const std::uint32_t packed = pack_other(other, out.apparent);
    if (packed == kWideOther) out.wide_other.push_back({static_cast<std::uint32_t>(out.other.size()), other});
    out.other.push_back(packed);
    out.names.append(name, length);
    out.bytes = saturating_add(out.bytes, size);
  }
}

// Appends `part` to `out`, keeping the listing order. False once the names
// would pass what 32-bit offsets can address.
bool merge(Listing& out, const Listing& part) {
  if (out.names.size() + out.dir_names.size() + part.names.size() + part.dir_names.size() > kMaxNameBytes ||
      out.symlink_names.size() + part.symlink_names.size() > kMaxNameBytes)
    return false;
  const auto shift = static_cast<std::uint32_t>(out.dir_names.size());
  const auto first_file = static_cast<std::uint32_t>(out.files.size());
  for (LinkedFile l : part.links) {
    l.index += first_file;
    out.links.push_back(l);
  }
  out.files.insert(out.files.end(), part.files.begin(), part.files.end());
  for (WideOther w : part.wide_other) {
    w.index += first_file;
    out.wide_other.push_back(w);
  }
  out.other.insert(out.other.end(), part.other.begin(), part.other.end());
  for (PendingDir d : part.dirs) {
    d.name_offset += shift;
    out.dirs.push_back(d);
  }
  const auto link_shift = static_cast<std::uint32_t>(out.symlink_names.size());
  for (ListedSymlink s : part.symlinks) {
    s.name_offset += link_shift;
    out.symlinks.push_back(s);
  }
  out.names += part.names;
  out.dir_names += part.dir_names;
  out.symlink_names += part.symlink_names;
  out.bytes = saturating_add(out.bytes, part.bytes);
  out.broke_off = out.broke_off || part.broke_off;
  return true;
}

// getdents64 reads into buffers of this size. A folder whose first read fills
// its buffer is a big one: its entries are looked up in parallel blocks while
// the rest of it is still being read, so that one huge folder does not hold
// up the whole walk.
constexpr std::size_t kBufferBytes = 64 * 1024;
constexpr std::size_t kBlockEntries = 512;
#if defined(__SANITIZE_THREAD__)
// ThreadSanitizer cannot see the hand-off inside the uninstrumented oneTBB and
// would check every name read by a block as a race; it lists serially.
constexpr bool kParallelLookups = false;
#else
constexpr bool kParallelLookups = true;
#endif

long read_entries(int fd, char* buffer) { return ::syscall(SYS_getdents64, fd, buffer, kBufferBytes); }

// The entries of one read: the dot entries are left out.
void parse_entries(const char* buffer, long filled, std::vector<RawEntry>& out) {
  out.clear();
  for (long at = 0; at < filled;) {
    const auto* e = reinterpret_cast<const Dirent64*>(buffer + at);
    at += e->d_reclen;
    const char* name = reinterpret_cast<const char*>(e) + kNameOffset;
    if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
    out.push_back({static_cast<std::uint32_t>(name - buffer), static_cast<std::uint16_t>(std::strlen(name))});
  }
}

// Looks up the entries of each read as it comes, on this thread.
void list_serially(int fd, char* buffer, long filled, std::uint64_t device, Listing& out) {
  thread_local std::vector<RawEntry> entries;
  for (;;) {
    parse_entries(buffer, filled, entries);
    for (const RawEntry& e : entries) {
      if (out.names.size() + out.dir_names.size() + e.length > kMaxNameBytes ||
          out.symlink_names.size() + e.length > kMaxNameBytes) {
        out.broke_off = true;
        return;
      }
      add_entry(fd, buffer + e.offset, e.length, device, out);
    }
    filled = read_entries(fd, buffer);
    if (filled <= 0) {
      if (filled < 0) out.broke_off = true;
      return;
    }
  }
}

// Reads on while blocks of what was read are looked up by other threads; the
// blocks' results join in listing order.
void list_in_parallel(int fd, const char* first, long filled, std::uint64_t device, Listing& out) {
  struct Block {
    const char* buffer;
    std::vector<RawEntry> entries;
    Listing part;
  };
  std::vector<std::unique_ptr<char[]>> buffers;
  std::deque<Block> blocks;  // stable while blocks are added
  bool read_failed = false;
  // Isolated: while this thread waits it runs only these blocks, never
  // another folder's listing, which would reuse this thread's buffers.
  tbb::this_task_arena::isolate([&] {
    tbb::task_group group;
    const char* buffer = first;
    std::vector<RawEntry> entries;
    for (;;) {
      parse_entries(buffer, filled, entries);
      for (std::size_t start = 0; start < entries.size(); start += kBlockEntries) {
        const std::size_t end = std::min(entries.size(), start + kBlockEntries);
        Block& block = blocks.emplace_back();
        block.buffer = buffer;
        block.part.apparent = out.apparent;
        block.entries.assign(entries.begin() + start, entries.begin() + end);
        group.run([fd, device, &block] {
          for (const RawEntry& e : block.entries) add_entry(fd, block.buffer + e.offset, e.length, device, block.part);
        });
      }
      auto& next = buffers.emplace_back(new char[kBufferBytes]);
      filled = read_entries(fd, next.get());
      if (filled <= 0) {
        read_failed = filled < 0;
        break;
      }
      buffer = next.get();
    }
    group.wait();
  });
  out.broke_off = read_failed;
  for (const Block& block : blocks) {
    if (!merge(out, block.part)) {
      out.broke_off = true;
      break;
    }
  }
}

}  // namespace

void list_open_folder(int folder, std::uint64_t device, Listing& out) {
  out.clear();
  if (folder < 0) return;
  out.opened = true;

  // The names are read with getdents64 straight into a per-thread buffer (no
  // DIR allocation per folder), then looked up one by one.
  thread_local std::unique_ptr<char[]> buffer(new char[kBufferBytes]);
  const long filled = read_entries(folder, buffer.get());
  if (filled < 0) {
    out.broke_off = true;
  } else if (filled > 0) {
    const bool big = static_cast<std::size_t>(filled) + 512 > kBufferBytes;
    if (kParallelLookups && big)
      list_in_parallel(folder, buffer.get(), filled, device, out);
    else
      list_serially(folder, buffer.get(), filled, device, out);
  }
}

void list_folder(const std::string& path, std::uint64_t device, bool follow_link, Listing& out) {
  const int fd = open_by_path(path, follow_link);
  list_open_folder(fd, device, out);
  if (fd >= 0) ::close(fd);
}

int open_folder(const std::string& path, bool follow_link) { return open_by_path(path, follow_link); }

int open_subfolder(int parent, const char* name) {
  if (parent < 0) return -1;
  return ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
}

int open_ancestor(int folder, std::size_t levels) {
  if (folder < 0) return -1;
  // "../../.." in pieces that stay below PATH_MAX.
  constexpr std::size_t kPerStep = (PATH_MAX - 1) / 3;
  int at = folder;
  std::string ups;
  do {
    const std::size_t step = std::min(levels, kPerStep);
    ups.clear();
    for (std::size_t i = 0; i < step; ++i) {
      if (i > 0) ups.push_back('/');
      ups.append("..");
    }
    if (step == 0) ups.assign(1, '.');
    const int next = ::openat(at, ups.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (at != folder) ::close(at);
    if (next < 0) return -1;
    at = next;
    levels -= step;
  } while (levels > 0);
  return at;
}

void close_folder(int folder) {
  if (folder >= 0) ::close(folder);
}

bool identify(int folder, FolderIdentity& out) {
  struct stat st {};
  if (folder < 0 || ::fstat(folder, &st) != 0) return false;
  out.device = static_cast<std::uint64_t>(st.st_dev);
  out.inode = static_cast<std::uint64_t>(st.st_ino);
  return true;
}

}  // namespace tallyroot
