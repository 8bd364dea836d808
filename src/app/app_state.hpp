#pragma once
// The native side's one shared state: the tree slot, the job slot and the
// last-move record, each behind its own lock. The only nesting allowed is
// tree slot before last-move record, and job slot before an OpenJob's own lock.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

#include "ncdu_import.hpp"
#include "app/follow_changes.hpp"
#include "app/recycle_bin.hpp"
#include "app/refresh_turns.hpp"
#include "scan_state.hpp"
#include "scanner.hpp"
#include "tree.hpp"

namespace tallyroot {

// One item of the last move: the node and the exact trash entry it became.
struct MovedNode {
  NodeId id = kNoNode;
  TrashedItem entry;
};

struct LastMove {
  std::uint64_t generation = 0;  // of the tree the ids belong to
  std::vector<MovedNode> items;
  std::uint64_t freed = 0;  // bytes the move took off the tree
  std::int64_t at = 0;      // seconds since 1970
};

using ScanFunction = std::function<ScanOutcome(const std::string& path, ScanState& state)>;
using ImportFunction = std::function<ImportOutcome(const std::string& path, const ImportOptions& options)>;

// A saved scan being read by open_scan. The reader stops at `cancel`; the
// caller waiting for the answer wakes when the reader has finished or when
// the job is cancelled, whichever comes first, so that a read stuck in the
// system does not keep it waiting.
struct OpenJob {
  std::atomic<bool> cancel{false};
  std::mutex mutex;  // guards the answer below
  std::condition_variable settled;
  bool finished = false;
  bool ok = false;
  std::string text;  // the scan-done record, or the error text
  std::string terminal_text;  // a failure in English, for the terminal
};

// Counts the scan job's detached threads, so that a test (or a fuzzer run)
// can wait until every job has ended.
class JobThreads {
 public:
  void started() {
    std::lock_guard lock(mutex_);
    ++running_;
  }
  void ended() {
    std::lock_guard lock(mutex_);
    --running_;
    idle_.notify_all();
  }
  bool wait_idle(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return idle_.wait_for(lock, timeout, [&] { return running_ == 0; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable idle_;
  int running_ = 0;
};

class History;

struct AppState {
  // Tree slot. Readers copy the pointer under the shared lock, so a tree stays
  // alive while an answer taken from it is still being encoded; its nodes only
  // change under the exclusive lock.
  mutable std::shared_mutex tree_mutex;
  std::shared_ptr<Tree> tree;
  std::uint64_t tree_generation = 0;  // raised with every installed tree: its scanId
  std::uint64_t tree_job = 0;         // number of the job that built the tree
  bool tree_read_only = false;        // read from a file: nothing on the disk is its own

  // Job slot: the most recently started scan, and the saved scan being read.
  std::mutex job_mutex;
  std::shared_ptr<ScanState> job;
  std::shared_ptr<OpenJob> opening;
  std::uint64_t jobs_started = 0;  // the number of the newest job (scans and reads alike)
  // The walk of a folder being scanned again (folder_refresh.hpp), if any,
  // and whether it is a followed change's (follow_refresh.hpp).
  std::shared_ptr<ScanState> refreshing;
  bool refreshing_followed = false;
  // The turns refreshes take; before `follow`, whose watch may hold one.
  RefreshTurns refresh_turns;

  // Last-move record.
  std::mutex last_move_mutex;
  LastMove last_move;

  // How a scan job walks; the folder scanner unless a test substitutes it.
  ScanFunction scan = scan_path;
  // How open_scan reads a saved scan; the file importer unless a test substitutes it.
  ImportFunction import = import_ncdu_file;

  JobThreads threads;

  // The "follow changes" setting and the watch of the shown tree's folder.
  FollowChanges follow;

  // Snapshots of finished scans; null when none are kept. Last, so that its
  // saver has ended before the tree slot goes.
  std::shared_ptr<History> history;
};

// Puts a finished tree into the tree slot under the exclusive lock, unless a
// newer job (a higher `job` number) has already installed its own: a job that
// was replaced but ran past its cancel check must not bring back an older
// view of the disk. Answers the installed tree's generation (the `scanId` the
// page sends back with ids of that tree), or 0 when it did not go in. The
// previous tree is released after the lock.
std::uint64_t install_tree(AppState& app, Tree tree, std::uint64_t job, bool read_only = false);

// Cancels the saved scan being read, if any, and empties its slot: its
// waiting caller is answered at once. Stops the walk of a folder being
// scanned again too: a new scan or file replaces the tree it was for. Call
// with job_mutex held.
void cancel_opening(AppState& app);

}  // namespace tallyroot
