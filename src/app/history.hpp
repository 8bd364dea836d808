#pragma once
// Snapshots of finished scans and the comparison with one of them: the store
// on disk, one background saver thread, and the chosen baseline.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <thread>

#include "app/history_compare.hpp"
#include "app/history_store.hpp"
#include "tree.hpp"

namespace tallyroot {

// Trees waiting for the saver beyond this many are dropped, oldest first, so
// that a slow disk never keeps many replaced trees alive.
inline constexpr std::size_t kMaxPendingSaves = 2;

class History {
 public:
  // `tree_mutex` guards the nodes of the current tree; the saver holds it
  // shared only while it reads the kept folders out, never while it writes.
  History(std::string data_folder, std::shared_mutex& tree_mutex);
  ~History();
  History(const History&) = delete;
  History& operator=(const History&) = delete;

  const HistoryStore& store() const { return store_; }
  // Tells this process's snapshots apart from those of earlier runs.
  std::uint64_t session() const { return session_; }

  // Queues a tree for saving and returns at once.
  void save_later(std::shared_ptr<const Tree> tree, std::uint64_t generation);
  // True once nothing is queued or being saved; false after `timeout`.
  bool wait_saved(std::chrono::milliseconds timeout);

  std::shared_ptr<const Baseline> baseline() const;
  void set_baseline(std::shared_ptr<const Baseline> baseline);

 private:
  struct Job {
    std::shared_ptr<const Tree> tree;
    std::uint64_t generation = 0;
    std::int64_t time = 0;
  };
  void run();
  void save(Job job);

  HistoryStore store_;
  std::shared_mutex& tree_mutex_;
  std::uint64_t session_ = 0;

  std::mutex queue_mutex_;
  std::condition_variable queue_changed_;
  std::deque<Job> queue_;
  bool busy_ = false;
  bool stopping_ = false;
  std::thread saver_;

  mutable std::mutex baseline_mutex_;
  std::shared_ptr<const Baseline> baseline_;
};

}  // namespace tallyroot
