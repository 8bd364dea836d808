#pragma once
// The scan job: a progress reporter and a worker, both detached threads.

#include <functional>
#include <memory>
#include <string>

#include "app_state.hpp"
#include "event_sink.hpp"
#include "wire.hpp"

namespace tallyroot {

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
