#pragma once
// The scan job: a progress reporter and a worker, both detached threads.

#include <functional>
#include <memory>
#include <string>

#include "app/app_state.hpp"
#include "app/event_sink.hpp"
#include "excluded_entries.hpp"

namespace tallyroot {

struct ProgressSnapshot {
  std::uint64_t files = 0;
  std::uint64_t dirs = 0;
  std::uint64_t bytes = 0;
  std::uint64_t denied = 0;
  std::string current;  // raw bytes
};

struct ScanDone {
  std::string path;  // raw bytes, as start_scan received it
  std::uint64_t size = 0;
  std::uint64_t files = 0;
  std::uint64_t dirs = 0;
  std::uint64_t denied = 0;
  std::uint64_t elapsed_ms = 0;
  std::uint64_t scan_id = 0;  // the installed tree's generation: its ids hold only for it
  bool apparent = false;      // the measure of every size: apparent size, or disk usage
  bool read_only = false;     // read from a saved file: nothing can be moved or shown
  // What exclusion rules left out (or, for a saved scan, what it marked so);
  // null for a scan without rules.
  std::shared_ptr<const ExcludedEntries> excluded = nullptr;
};

inline constexpr auto kProgressInterval = std::chrono::milliseconds(80);

// Starts the reporter, then the worker, and returns at once. The threads keep
// the application state alive until they end. `job` numbers the job among
// all jobs started on `app` (higher is newer).
void spawn_scan(std::shared_ptr<AppState> app, std::string path, std::shared_ptr<ScanState> scan,
                std::shared_ptr<EventSink> sink, std::uint64_t job);

ProgressSnapshot snapshot(const ScanState& scan);

// Runs `body` on a detached thread that keeps `app` alive and is counted in
// app->threads until it ends.
void start_job_thread(std::shared_ptr<AppState> app, std::function<void()> body);

}  // namespace tallyroot
