/*
 * Saves trees to the history store on one background thread, so that save_later does not wait for
 * the disk. It puts jobs in a bounded queue, run takes them out oldest first, and save encodes the
 * folders under the shared tree lock and writes them after releasing it. The baseline is separate
 * state under its own mutex.
 */
#include "app/history.hpp"

#include <cstdio>
#include <random>
#include <system_error>

#include "utf8.hpp"

namespace tallyroot {

History::History(std::string data_folder, std::shared_mutex& tree_mutex)
    : store_(std::move(data_folder)), tree_mutex_(tree_mutex) {
  std::random_device random;
  session_ = (static_cast<std::uint64_t>(random()) << 32) ^ random();
  try {
    // If the thread cannot start, saver_ stays not joinable, which save_later and the destructor
    // test for.
    saver_ = std::thread([this] { run(); });
  } catch (const std::system_error&) {
    std::fputs("tallyroot: cannot start the snapshot saver; scans are not saved\n", stderr);
  }
}

History::~History() {
  {
    std::lock_guard lock(queue_mutex_);
    stopping_ = true;
    // Waiting saves are discarded; one already running is finished before join returns.
    queue_.clear();
  }
  queue_changed_.notify_all();
  if (saver_.joinable()) saver_.join();
}

void History::save_later(std::shared_ptr<const Tree> tree, std::uint64_t generation) {
  if (!tree || !saver_.joinable()) return;
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  Job job{std::move(tree), generation, std::chrono::duration_cast<std::chrono::seconds>(now).count()};
  Job dropped;
  {
    std::lock_guard lock(queue_mutex_);
    if (queue_.size() >= kMaxPendingSaves) {
      // The oldest waiting save gives way. Moved out here, its tree reference is let go after the
      // queue lock, not under it.
      dropped = std::move(queue_.front());
      queue_.pop_front();
    }
    queue_.push_back(std::move(job));
  }
  queue_changed_.notify_all();
  if (dropped.tree) std::fputs("tallyroot: the disk is busy; an earlier scan is not saved to the history\n", stderr);
}

bool History::wait_saved(std::chrono::milliseconds timeout) {
  std::unique_lock lock(queue_mutex_);
  // True means that nothing is pending, not that each save succeeded: a failed or dropped one also
  // leaves the queue.
  return queue_changed_.wait_for(lock, timeout, [&] { return queue_.empty() && !busy_; });
}

void History::run() {
  for (;;) {
    Job job;
    {
      std::unique_lock lock(queue_mutex_);
      queue_changed_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
      if (stopping_) return;
      job = std::move(queue_.front());
      queue_.pop_front();
      // Set under the same lock as the pop, so wait_saved cannot find the queue empty while this
      // job is still unsaved.
      busy_ = true;
    }
    save(std::move(job));
    {
      std::lock_guard lock(queue_mutex_);
      busy_ = false;
    }
    queue_changed_.notify_all();
  }
}

void History::save(Job job) {
  SnapshotHeader header;
  SnapshotBody body;
  {
    // A move to the trash changes the current tree's nodes under the
    // exclusive lock; reading the folders out is quick and touches no disk.
    std::shared_lock lock(tree_mutex_);
    const Tree& tree = *job.tree;
    if (tree.size() == 0) return;
    header.apparent = tree.apparent();
    header.root = std::string(tree.name(0));
    header.size = tree.node(0).size;
    header.files = tree.files(0);
    body = encode_folders(tree);
  }
  // The body is encoded, so the reference goes before the slow write; while it is held, a folder
  // refresh of this tree must copy it instead of changing it in place.
  job.tree.reset();
  header.time = job.time;
  header.session = session_;
  header.generation = job.generation;
  const HistoryStore::Saved saved = store_.save(header, body);
  if (!saved.key) {
    std::fprintf(stderr, "tallyroot: the scan of %s is not saved to the history: %s\n",
                 to_utf8_lossy(header.root).c_str(), saved.error.c_str());
  }
}

std::shared_ptr<const Baseline> History::baseline() const {
  std::lock_guard lock(baseline_mutex_);
  return baseline_;
}

void History::set_baseline(std::shared_ptr<const Baseline> baseline) {
  std::lock_guard lock(baseline_mutex_);
  baseline_ = std::move(baseline);
}

}  // namespace tallyroot
