#pragma once
// Following a scanned folder on the disk: a thread of its own watches every
// folder below the root (on the root's file system, no links followed, no
// mount points entered) and hands the folders that changed, coalesced
// (change_coalescer.hpp), to a sink. Folders made later are watched as they
// appear. The system side is tree_watch_linux.cpp; on Windows following is
// not supported yet.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/change_coalescer.hpp"
#include "exclusions.hpp"

namespace tallyroot {

struct TreeWatchOptions {
  std::string root;  // raw bytes, as the scan took it
  // The scan's rules: folders they leave out are not watched. Null for none.
  std::shared_ptr<const Exclusions> exclusions;
  CoalescerTiming timing;
  // The folders that changed, ordered by path; on the watch's thread.
  std::function<void(std::vector<std::string> folders)> on_changed;
  // The system's limit of watches was reached: `limit` is that limit (0 when
  // it cannot be read). Called at most once; the watch goes on with the
  // folders it has.
  std::function<void(std::uint64_t limit)> on_limit;
  // For tests: act as if the system's limit were this many watches.
  std::uint64_t max_watches = 0;
};

class TreeWatch {
 public:
  virtual ~TreeWatch() = default;  // stops the thread and waits for it
  // Folders watched now.
  virtual std::size_t watched() const = 0;
  // Whether the first watches, on every folder there was, have been placed.
  virtual bool placed() const = 0;
};

// Starts following `options.root`; the first watches are placed on the
// watch's thread. Null, with `why` set, when following cannot start (no
// such folder, or not supported here).
std::unique_ptr<TreeWatch> start_tree_watch(TreeWatchOptions options, std::string& why);

}  // namespace tallyroot
