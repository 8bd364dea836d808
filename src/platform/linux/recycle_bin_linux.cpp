// The freedesktop.org Trash: moving items in and putting them back. Items
// only ever move by rename(2), relative to folders reached without following
// links, never by copying and deleting, and nothing is deleted for good.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <map>
#include <memory>
#include <set>
#include <utility>

#include "mountinfo_linux.hpp"
#include "path_join.hpp"
#include "platform/linux/paths_linux.hpp"
#include "platform/linux/place_walk_linux.hpp"
#include "platform/linux/trash_bins_linux.hpp"
#include "platform/linux/trash_text_linux.hpp"
#include "platform/linux/trashinfo_linux.hpp"
#include "app/recycle_bin.hpp"
#include "stat_measure_linux.hpp"
#include "utf8.hpp"

namespace tallyroot {
namespace {

using namespace linux_platform;

// The place as one path, for messages and for comparing places.
std::string place_text(const ItemPlace& place) {
  std::string out = place.root;
  for (const std::string& name : place.names) join_path(out, name);
  return normalize_path(out);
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

// The trash directories one call has opened, by file system and by folder.
// Every step of the call goes through these descriptors, opened and checked
// once, so that a folder renamed meanwhile cannot stand in for a bin.
class Bins {
 public:
  // The trash that takes an item of device `device` at `path`.
  OpenBin* for_item(dev_t device, const std::string& path, int& err) {
    if (auto it = by_device_.find(device); it != by_device_.end()) return it->second;
    err = EXDEV;
    if (!home_checked_) {
      home_checked_ = true;
      int home_err = 0;
      if (auto home = open_home_bin(home_err)) home_ = keep(std::move(*home));
    }
    if (home_ && home_->device == device) return by_device_[device] = home_;
    // Another file system (or another mount of the same one): its own trash.
    if (mounts_.empty()) mounts_ = read_mounts();
    const MountEntry* mount = mount_of(mounts_, path);
    if (!mount) return (err = ENOENT, nullptr);
    err = EACCES;
    auto bin = open_topdir_bin(mount->mount_point, err);
    if (!bin) return nullptr;
    if (bin->device != device) return (err = EXDEV, nullptr);
    return by_device_[device] = keep(std::move(*bin));
  }

  // The trash directory an entry names, checked as for moving; nothing with
  // `err` as open_named_bin answers it.
  OpenBin* named(const std::string& dir, const std::string& top, int& err) {
    auto it = by_dir_.find(dir);
    if (it == by_dir_.end()) {
      int open_err = EACCES;
      auto bin = open_named_bin(Bin{dir, top}, open_err);
      OpenBin* kept = bin ? keep(std::move(*bin)) : nullptr;
      it = by_dir_.insert_or_assign(dir, Named{kept, kept ? 0 : open_err}).first;
    }
    err = it->second.err;
    return it->second.bin;
  }

 private:
  struct Named {
    OpenBin* bin;
    int err;
  };

  OpenBin* keep(OpenBin bin) {
    owned_.push_back(std::make_unique<OpenBin>(std::move(bin)));
    OpenBin* kept = owned_.back().get();
    by_dir_[kept->bin.dir] = Named{kept, 0};
    return kept;
  }

  std::vector<std::unique_ptr<OpenBin>> owned_;
  std::map<dev_t, OpenBin*> by_device_;
  std::map<std::string, Named> by_dir_;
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
  const std::string path = folder_path.empty() ? resolve_item_path(text) : joined_path(folder_path, name);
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
      int err = 0;
      OpenBin* bin = bins.named(it->bin, it->top, err);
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

RestoreOutcome restore_from_trash(const std::vector<TrashedItem>& items) {
  Bins bins;
  // Everything that could refuse the restore is checked before anything
  // moves. An entry that is simply no longer there (its trash, or its name
  // in files/, is gone: emptied, or put back by other means) is passed over.
  // An entry whose trash is there but may no longer be used, or whose name
  // in files/ now holds another item than the one the move put there,
  // refuses the whole list like an occupied place: its record is kept, and
  // nothing that is not exactly what the move made ever comes out.
  std::vector<std::pair<const TrashedItem*, OpenBin*>> pending;
  std::set<std::string> targets;
  for (const TrashedItem& item : items) {
    int err = 0;
    OpenBin* bin = bins.named(item.bin, item.top, err);
    if (!bin) {
      if (err == ENOENT) continue;
      return {describe("cannot use the trash", item.bin, err), 0};
    }
    struct stat st {};
    if (fstatat(bin->files.get(), item.key.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENOENT) continue;
      return {describe("cannot reach the trash entry", joined_path(item.bin, "files/" + item.key), errno), 0};
    }
    if (st.st_dev != item.device || st.st_ino != item.inode) {
      return {"the trash entry '" + to_utf8_lossy(joined_path(item.bin, "files/" + item.key)) +
                  "' is no longer the item moved from '" + to_utf8_lossy(item.path) + "'",
              0};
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
