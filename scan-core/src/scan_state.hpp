#pragma once
// The live record of one scan, shared by the walk, the progress reporter and
// the commands.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "exclusions.hpp"

namespace tallyroot {

struct ScanState {
  // The measure, chosen before the walk starts: false counts a file's disk
  // usage (allocated blocks), true its apparent size (its length).
  bool apparent = false;
  // What to leave out, chosen before the walk starts; null leaves nothing out.
  std::shared_ptr<const Exclusions> exclusions;
  // The walk's pool size, chosen before the walk starts; 0 lets the scan
  // choose (TALLYROOT_THREADS, else from the processors it may use).
  unsigned threads = 0;

  std::atomic<std::uint64_t> files{0};
  std::atomic<std::uint64_t> dirs{0};
  std::atomic<std::uint64_t> bytes{0};
  std::atomic<std::uint64_t> denied{0};
  std::atomic<bool> cancel{false};

  void set_current(std::string_view path) {
    std::lock_guard lock(current_mutex_);
    current_.assign(path);
  }
  // The folder most recently entered, as raw bytes.
  std::string current() const {
    std::lock_guard lock(current_mutex_);
    return current_;
  }

 private:
  mutable std::mutex current_mutex_;
  std::string current_;
};

}  // namespace tallyroot
