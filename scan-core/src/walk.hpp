#pragma once
// What the two folder walks share: the scan's state, the mount points to
// skip, the entry limit, and the steps of entering one folder.

#include <atomic>
#include <mutex>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "dir_listing.hpp"
#include "exclusions.hpp"
#include "listing_filter.hpp"
#include "mount_points.hpp"
#include "scan_state.hpp"
#include "scanned.hpp"

namespace tallyroot {

struct WalkContext {
  ScanState& state;
  const MountPoints& mounts;
  std::uint64_t max_entries;
  std::atomic<bool> too_many{false};
  // The rules that leave entries out, or null; paths below the scanned
  // folder start after its first `root_length` bytes.
  const Exclusions* exclusions = nullptr;
  std::size_t root_length = 0;
  std::mutex left_out_mutex{};
  std::vector<LeftOut> left_out{};
  // Links with several names (all on the scanned file system) whose size
  // has been counted, by inode.
  std::mutex counted_links_mutex{};
  std::unordered_set<std::uint64_t> counted_links{};

  // The walk drains: cancelled, or past the entry limit.
  bool stopped() const noexcept {
    return state.cancel.load(std::memory_order_relaxed) || too_many.load(std::memory_order_relaxed);
  }
  // Notes when folders and files together pass the limit.
  void check_entries() noexcept {
    if (state.dirs.load(std::memory_order_relaxed) + state.files.load(std::memory_order_relaxed) > max_entries)
      too_many.store(true, std::memory_order_relaxed);
  }
};

// Where a folder lies: its path; its name's bytes in its parent's record,
// which stay where they are in the finished tree and so identify the folder
// there (null for the scanned folder); and how many levels below the scanned
// folder it is.
struct FolderAt {
  std::string_view path;
  const char* key = nullptr;
  unsigned level = 0;
};

// A listing buffer per pool thread, reused from folder to folder. A folder
// copies what it needs out of it before any subfolder task can run on the
// same thread.
Listing& thread_listing();

// Counts a folder about to be listed and makes it the current one. False
// when the walk is stopping: then nothing is counted.
bool begin_folder(WalkContext& walk, std::string_view path);

// Copies the listing of the folder `path` into `rec` and its subfolders into
// `pending`, minus what the exclusion rules leave out and the mount points
// below the folder's `place`; `places` receives the
// subfolders' places, or stays empty when none is on the way to a mount
// point. False when the folder could not be opened (then `rec` is complete).
bool take_listing(WalkContext& walk, const FolderAt& at, Listing& l, MountPoints::Place place, ScannedDir& rec,
                  std::vector<PendingDir>& pending, std::vector<MountPoints::Place>& places);

// Walks the folder `path` and everything below it on this thread alone, with
// an explicit stack and folders opened relative to each other: for trees so
// deep that nested tasks and whole paths would cost too much.
void walk_deep(WalkContext& walk, ScannedDir& top, const std::string& path, const FolderAt& at, std::uint64_t device,
               MountPoints::Place place, bool follow_link);

}  // namespace tallyroot
