#pragma once
// A saved scan for tests whose reading stalls after its first folder until
// the read is cancelled, then goes on with files for ever: only the cancel
// ends it. Substituted for AppState::import.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "ncdu_import.hpp"

namespace tallyroot::testing_support {

class StalledRead {
 public:
  ImportOutcome operator()(const ImportOptions& options) {
    const std::string head = "[1,2,{},[{\"name\":\"/stalled\"}";
    const std::string more = ",{\"name\":\"f\",\"asize\":1}";
    std::size_t at = 0;
    return import_ncdu(
        [&](char* buffer, std::size_t capacity) -> long {
          if (at >= head.size()) {
            stalled();
            while (!options.cancel->load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
          }
          const std::string& text = at < head.size() ? head : more;
          const std::size_t from = at < head.size() ? at : 0;
          const std::size_t n = std::min(capacity, text.size() - from);
          std::memcpy(buffer, text.data() + from, n);
          if (at < head.size()) at += n;
          return static_cast<long>(n);
        },
        options);
  }

  // Waits until a read has stalled since the last call; false after `limit`.
  bool wait_stalled(std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    std::unique_lock lock(mutex_);
    const bool seen = changed_.wait_for(lock, limit, [&] { return stalled_; });
    stalled_ = false;
    return seen;
  }

 private:
  void stalled() {
    {
      std::lock_guard lock(mutex_);
      stalled_ = true;
    }
    changed_.notify_all();
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  bool stalled_ = false;
};

}  // namespace tallyroot::testing_support
