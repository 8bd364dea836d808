// The freedesktop.org Trash. Items only ever move by rename(2), relative to
// folders reached without following links, never by copying and deleting, and
// nothing is deleted for good.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <set>
#include <utility>

#include "platform/linux/mountinfo.hpp"
#include "platform/linux/paths.hpp"
#include "platform/linux/place_walk.hpp"
#include "platform/linux/trash_bins.hpp"
#include "platform/linux/trashinfo.hpp"
#include "platform/stat_measure_linux.hpp"
#include "recycle_bin.hpp"
#include "utf8.hpp"

namespace tallyroot {
namespace {

using namespace linux_platform;

constexpr std::string_view kInfoSuffix = ".trashinfo";

std::string describe(std::string_view what, const std::string& path, int err) {
  std::string out(what);
  out += " '";
  out += to_utf8_lossy(path);
  out += "': ";
  out += std::strerror(err);
  return out;
}

// The place as one path, for messages and for comparing places.
std::string place_text(const ItemPlace& place) {
  std::string out = place.root;
  for (const std::string& name : place.names) {
    if (out.empty() || out.back() != '/') out += '/';
    out += name;
  }
  return normalize_path(out);
}

std::string join(const std::string& folder, std::string_view name) {
  std::string out = folder;
  if (out.empty() || out.back() != '/') out += '/';
  out += name;
  return out;
}

// A name for the entry that fits in one path component with its suffixes,
// cut where a UTF-8 character begins.
std::string entry_base(std::string_view name) {
  constexpr std::size_t kRoom = 255 - kInfoSuffix.size() - 12;  // room for ".NNNNNNNNNN"
  if (name.size() <= kRoom) return std::string(name);
  std::size_t cut = kRoom;
  for (int back = 0; back < 3 && cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80; ++back) --cut;
  return std::string(name.substr(0, cut));
}

bool write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// renameat(2) that never replaces what is already at the target. Answers 0
// or the errno.
int rename_no_replace(int from_dir, const std::string& from, int to_dir, const std::string& to) {
  if (renameat2(from_dir, from.c_str(), to_dir, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // The file system cannot refuse to replace by itself: look first.
  struct stat st {};
  if (fstatat(to_dir, to.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return EEXIST;
  if (renameat(from_dir, from.c_str(), to_dir, to.c_str()) == 0) return 0;
  return errno;
}

// Whether what is there now is what the scan saw.
bool matches(const SeenItem& seen, const struct stat& st) {
  if (S_ISLNK(st.st_mode)) return false;  // the scan never lists a link
  if (seen.folder) return S_ISDIR(st.st_mode);
  if (S_ISDIR(st.st_mode)) return false;
  if (seen.inode != 0 && static_cast<std::uint64_t>(st.st_ino) != seen.inode) return false;
  return measured_size(st, seen.apparent) == seen.size && stat_seconds(st.st_mtim) == seen.modified;
}

// A walk that stopped because the disk changed under the place, as opposed
// to one that failed.
bool place_changed(int err) { return err == ENOENT || err == ELOOP || err == ENOTDIR; }

// A trash directory opened for one call: its files/ and info/ folders.
struct OpenBin {
  Bin bin;
  Fd files;
  Fd info;
  dev_t device = 0;
};

// Opens files/ and info/ of a trash directory. The home trash may be a link;
// nothing in a top-directory trash is followed.
std::unique_ptr<OpenBin> open_bin(const Bin& bin) {
  const int follow = bin.topdir.empty() ? 0 : O_NOFOLLOW;
  Fd dir(open(bin.dir.c_str(), kFolderFlags | follow));
  if (!dir) return nullptr;
  auto out = std::make_unique<OpenBin>();
  out->bin = bin;
  out->files = Fd(openat(dir.get(), "files", kFolderFlags | O_NOFOLLOW));
  out->info = Fd(openat(dir.get(), "info", kFolderFlags | O_NOFOLLOW));
  struct stat st {};
  if (!out->files || !out->info || fstat(out->files.get(), &st) != 0) return nullptr;
  out->device = st.st_dev;
  return out;
}

// The trash directories one call has opened, by file system and by folder.
class Bins {
 public:
  // The trash that takes an item of device `device` at `path`.
  OpenBin* for_item(dev_t device, const std::string& path, int& err) {
    if (auto it = by_device_.find(device); it != by_device_.end()) return it->second;
    err = EXDEV;
    if (!home_checked_) {
      home_checked_ = true;
      if (prepare_home_bin()) home_ = keep(open_bin(Bin{home_trash_dir(), {}}));
    }
    if (home_ && home_->device == device) return by_device_[device] = home_;
    // Another file system (or another mount of the same one): its own trash.
    if (mounts_.empty()) mounts_ = read_mounts();
    const MountEntry* mount = mount_of(mounts_, path);
    if (!mount) return (err = ENOENT, nullptr);
    errno = 0;
    const auto bin = topdir_bin(mount->mount_point);
    if (!bin) return (err = errno ? errno : EACCES, nullptr);
    OpenBin* open = keep(open_bin(*bin));
    if (!open) return (err = errno ? errno : EACCES, nullptr);
    if (open->device != device) return (err = EXDEV, nullptr);
    return by_device_[device] = open;
  }

  // A trash directory named by an entry, checked as for moving.
  OpenBin* named(const std::string& dir, const std::string& top) {
    if (auto it = by_dir_.find(dir); it != by_dir_.end()) return it->second;
    const Bin bin{dir, top};
    OpenBin* open = bin_trustworthy(bin) ? keep(open_bin(bin)) : nullptr;
    return by_dir_[dir] = open;
  }

 private:
  OpenBin* keep(std::unique_ptr<OpenBin> bin) {
    if (!bin) return nullptr;
    owned_.push_back(std::move(bin));
    by_dir_[owned_.back()->bin.dir] = owned_.back().get();
    return owned_.back().get();
  }

  std::vector<std::unique_ptr<OpenBin>> owned_;
  std::map<dev_t, OpenBin*> by_device_;
  std::map<std::string, OpenBin*> by_dir_;
  std::vector<MountEntry> mounts_;
  bool home_checked_ = false;
  OpenBin* home_ = nullptr;
};

enum class Step { done, changed, failed };

// Moves one item into the trash of its file system.
Step move_one(const TrashRequest& request, Bins& bins, TrashedItem& out, std::string& error) {
  const ItemPlace& place = request.place;
  const std::string text = place_text(place);
  const auto fail = [&](std::string_view what, int err) {
    error = describe(what, text, err);
    return Step::failed;
  };
  Fd parent = open_parent(place);
  if (!parent) return place_changed(errno) ? Step::changed : fail("cannot reach", errno);
  const std::string& name = item_name(place);
  struct stat item {}, folder {};
  if (fstatat(parent.get(), name.c_str(), &item, AT_SYMLINK_NOFOLLOW) != 0) {
    return errno == ENOENT ? Step::changed : fail("cannot find", errno);
  }
  if (!matches(request.seen, item)) return Step::changed;
  if (fstat(parent.get(), &folder) != 0) return fail("cannot reach", errno);
  if (folder.st_dev != item.st_dev) return fail("cannot move a mount point", EBUSY);

  // The folder's real path, as the walk reached it; without /proc, the same
  // path resolved by name.
  const std::string folder_path = fd_path(parent.get());
  const std::string path = folder_path.empty() ? resolve_item_path(text) : join(folder_path, name);
  const std::string home = home_trash_dir();
  const auto real_home = real_path(home);
  if (is_within(path, home) || (real_home && is_within(path, *real_home))) {
    return fail("cannot move a part of the trash", EINVAL);
  }
  int err = 0;
  OpenBin* bin = bins.for_item(item.st_dev, path, err);
  if (!bin) return fail("no trash can take", err);

  std::string path_field = path;
  if (!bin->bin.topdir.empty()) {
    // Relative to the top directory, as the other trash implementations write it.
    path_field = bin->bin.topdir == "/" ? path.substr(1) : path.substr(bin->bin.topdir.size() + 1);
  }
  const std::string contents = make_trashinfo(path_field, static_cast<std::int64_t>(std::time(nullptr)));
  const std::string base = entry_base(name);
  for (unsigned n = 1; n < 100000; ++n) {
    const std::string key = n == 1 ? base : base + "." + std::to_string(n);
    const std::string info = key + std::string(kInfoSuffix);
    // The info file comes first and is created exclusively: it claims the name.
    const int fd = openat(bin->info.get(), info.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return fail("cannot move to the trash", errno);
    }
    // Written out before the item moves, so that the entry never lacks its record.
    const bool written = write_all(fd, contents) && fdatasync(fd) == 0;
    err = written ? 0 : errno;
    if (close(fd) != 0 && err == 0) err = errno;
    if (err != 0) {
      unlinkat(bin->info.get(), info.c_str(), 0);
      return fail("cannot move to the trash", err);
    }
    err = rename_no_replace(parent.get(), name, bin->files.get(), key);
    if (err == EEXIST || err == ENOTEMPTY) {  // a stray file under that name
      unlinkat(bin->info.get(), info.c_str(), 0);
      continue;
    }
    if (err != 0) {
      unlinkat(bin->info.get(), info.c_str(), 0);
      return err == ENOENT ? Step::changed : fail("cannot move to the trash", err);
    }
    // What moved must be what was checked: put back anything swapped in
    // between the two.
    struct stat moved {};
    if (fstatat(bin->files.get(), key.c_str(), &moved, AT_SYMLINK_NOFOLLOW) == 0 && moved.st_dev == item.st_dev &&
        moved.st_ino == item.st_ino) {
      out = TrashedItem{place, path, bin->bin.dir, bin->bin.topdir, key, item.st_dev, item.st_ino};
      return Step::done;
    }
    if (rename_no_replace(bin->files.get(), key, parent.get(), name) != 0) {
      // It stays in the trash with its record, where the user can find it.
      return fail("changed while being moved; left in the trash", EAGAIN);
    }
    unlinkat(bin->info.get(), info.c_str(), 0);
    return Step::changed;
  }
  return fail("cannot move to the trash", EEXIST);
}

// Renames a trashed item back to its place, whose folders must exist.
// Answers 0 or the errno.
int put_back(const TrashedItem& item, OpenBin& bin) {
  Fd parent = open_parent(item.place);
  if (!parent) return errno;
  return rename_no_replace(bin.files.get(), item.key, parent.get(), item_name(item.place));
}

// Returns an item that was just restored to the trash entry it came from.
int return_to_trash(const TrashedItem& item, OpenBin& bin) {
  Fd parent = open_parent(item.place);
  if (!parent) return errno;
  return rename_no_replace(parent.get(), item_name(item.place), bin.files.get(), item.key);
}

void drop_record(const TrashedItem& item, OpenBin& bin) {
  unlinkat(bin.info.get(), (item.key + std::string(kInfoSuffix)).c_str(), 0);
}

std::optional<std::string> read_small_file(int dir, const std::string& name) {
  const int fd = openat(dir, name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  std::string out;
  char buf[4096];
  for (;;) {
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    out.append(buf, static_cast<std::size_t>(n));
    if (out.size() > (1u << 16)) break;  // an info file is a few lines
  }
  close(fd);
  return out;
}

// Reads one trash's entries, in the order of their names.
bool list_bin(const Bin& bin, std::vector<TrashEntry>& out, int& err) {
  const int follow = bin.topdir.empty() ? 0 : O_NOFOLLOW;
  const int fd = open((bin.dir + "/info").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | follow);
  if (fd < 0) {
    err = errno;
    return false;
  }
  struct CloseDir {
    void operator()(DIR* d) const { closedir(d); }
  };
  std::unique_ptr<DIR, CloseDir> dir(fdopendir(fd));
  if (!dir) {
    err = errno;
    close(fd);
    return false;
  }
  std::vector<std::string> names;
  while (const dirent* e = readdir(dir.get())) {
    const std::string_view name = e->d_name;
    if (name.size() > kInfoSuffix.size() && name.substr(name.size() - kInfoSuffix.size()) == kInfoSuffix) {
      const std::string_view key = name.substr(0, name.size() - kInfoSuffix.size());
      if (key != "." && key != "..") names.emplace_back(key);
    }
  }
  // NAME, NAME.2, NAME.10: shorter names first keeps the order of creation.
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    return a.size() != b.size() ? a.size() < b.size() : a < b;
  });
  for (const std::string& name : names) {
    const auto text = read_small_file(dirfd(dir.get()), name + std::string(kInfoSuffix));
    if (!text) continue;
    auto info = parse_trashinfo(*text);
    if (!info) continue;
    std::string path = info->path;
    if (path[0] != '/') path = join(bin.topdir.empty() ? "/" : bin.topdir, path);
    out.push_back(TrashEntry{bin.dir, name, normalize_path(path), info->deleted});
  }
  return true;
}

}  // namespace

std::string resolve_trash_path(const std::string& path) { return resolve_item_path(path); }

bool place_exists(const ItemPlace& place) {
  Fd parent = open_parent(place);
  struct stat st {};
  return parent && fstatat(parent.get(), item_name(place).c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

MoveOutcome move_to_trash(const std::vector<TrashRequest>& requests) {
  MoveOutcome outcome;
  Bins bins;
  for (std::size_t i = 0; i < requests.size(); ++i) {
    TrashedItem moved;
    std::string error;
    switch (move_one(requests[i], bins, moved, error)) {
      case Step::done:
        outcome.moved.push_back(std::move(moved));
        continue;
      case Step::changed:
        outcome.changed.push_back(i);
        continue;
      case Step::failed:
        break;
    }
    // All or nothing: put back what this call already moved, last first.
    std::string unrestored;
    for (auto it = outcome.moved.rbegin(); it != outcome.moved.rend(); ++it) {
      OpenBin* bin = bins.named(it->bin, it->top);
      if (bin && put_back(*it, *bin) == 0) {
        drop_record(*it, *bin);
      } else {
        // It stays in the trash with its record, where the user can find it.
        unrestored += unrestored.empty() ? "" : ", ";
        unrestored += to_utf8_lossy(it->path);
      }
    }
    if (!unrestored.empty()) error += "; still in the trash: " + unrestored;
    return MoveOutcome{std::move(error), {}, {}};
  }
  return outcome;
}

TrashListing list_trash() {
  TrashListing listing;
  std::set<std::pair<dev_t, ino_t>> seen;
  for (const Bin& bin : listing_bins()) {
    struct stat st {};
    if (stat((bin.dir + "/info").c_str(), &st) != 0) continue;
    if (!seen.insert({st.st_dev, st.st_ino}).second) continue;  // the same trash reached twice
    int err = 0;
    if (!list_bin(bin, listing.entries, err) && bin.topdir.empty()) {
      listing.error = describe("cannot read the trash", bin.dir, err);
      return listing;
    }
  }
  return listing;
}

RestoreOutcome restore_from_trash(const std::vector<TrashedItem>& items) {
  Bins bins;
  // Everything that could refuse the restore is checked before anything
  // moves. Entries that are no longer the ones the move made are left alone.
  std::vector<std::pair<const TrashedItem*, OpenBin*>> pending;
  std::set<std::string> targets;
  for (const TrashedItem& item : items) {
    OpenBin* bin = bins.named(item.bin, item.top);
    struct stat st {};
    if (!bin || fstatat(bin->files.get(), item.key.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
        st.st_dev != item.device || st.st_ino != item.inode) {
      continue;
    }
    const std::string text = place_text(item.place);
    if (!targets.insert(text).second) return {describe("two entries would return to", text, EEXIST), 0};
    Fd parent = open_parent(item.place);
    if (!parent && errno != ENOENT) return {describe("cannot restore to", text, errno), 0};
    if (parent && fstatat(parent.get(), item_name(item.place).c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
      return {describe("cannot restore over", text, EEXIST), 0};
    }
    pending.emplace_back(&item, bin);
  }

  std::vector<ItemPlace> created;
  std::size_t restored = 0;
  for (; restored < pending.size(); ++restored) {
    const auto& [item, bin] = pending[restored];
    Fd parent = open_parent_creating(item->place, created);
    const int err = parent ? rename_no_replace(bin->files.get(), item->key, parent.get(), item_name(item->place)) : errno;
    if (err == 0) continue;
    std::string error = describe("cannot restore", place_text(item->place), err);
    while (restored-- > 0) {
      const auto& [back, back_bin] = pending[restored];
      if (return_to_trash(*back, *back_bin) != 0) error += "; already restored: " + to_utf8_lossy(back->path);
    }
    remove_created(created);
    return {std::move(error), 0};
  }
  // Only now that every item is back do the records go.
  for (const auto& [item, bin] : pending) drop_record(*item, *bin);
  return {std::nullopt, pending.size()};
}

}  // namespace tallyroot
