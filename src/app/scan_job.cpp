#include "app/scan_job.hpp"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <thread>

#include "app/history_commands.hpp"
#include "app/wire.hpp"

namespace tallyroot {
namespace {

void send(EventSink& sink, std::string_view event, std::string payload) {
  // A failure to send an event is ignored; the job goes on.
  try {
    sink.emit(event, std::move(payload));
  } catch (...) {
  }
}

void report_progress(const ScanState& scan, const std::atomic<bool>& done, EventSink& sink) {
  while (!done.load() && !scan.cancel.load()) {
    std::string payload;
    write_progress(payload, snapshot(scan));
    send(sink, "scan-progress", std::move(payload));
    std::this_thread::sleep_for(kProgressInterval);
  }
}

void run_worker(AppState& app, const std::string& path, ScanState& scan, std::atomic<bool>& done,
                EventSink& sink, std::uint64_t job) {
  const auto started = std::chrono::steady_clock::now();
  // A path with a zero byte cannot name a folder; the system would see only
  // the part before it.
  ScanOutcome outcome = path.find('\0') == std::string::npos ? app.scan(path, scan) : ScanOutcome{};
  switch (outcome.status) {
    case ScanStatus::not_found:
      done.store(true);
      send(sink, "scan-error", "\"notFound\"");
      return;
    case ScanStatus::cancelled:
      done.store(true);
      return;
    case ScanStatus::too_many:
      done.store(true);
      send(sink, "scan-error", "\"tooMany\"");
      return;
    case ScanStatus::finished:
      break;
  }
  done.store(true);
  ScanDone result;
  result.path = path;
  result.size = outcome.tree->node(0).size;
  result.files = outcome.tree->files(0);
  result.apparent = outcome.tree->apparent();
  result.excluded = outcome.tree->excluded;
  const std::uint64_t scan_id = install_tree(app, std::move(*outcome.tree), job);
  const auto elapsed = std::chrono::steady_clock::now() - started;
  outcome.tree.reset();
  // The previous tree (or this one, when overtaken) is gone: hand its pages back.
  release_dropped_tree_memory();
  // Overtaken by a newer job: like a cancelled job, it ends without a word.
  if (scan_id == 0) return;
  result.scan_id = scan_id;
  const ProgressSnapshot end = snapshot(scan);
  result.dirs = end.dirs;
  result.denied = end.denied;
  result.elapsed_ms = elapsed.count() < 0
                          ? 0
                          : static_cast<std::uint64_t>(
                                std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
  std::string payload;
  write_scan_done(payload, result);
  // Followed, when the setting is on, from before the page hears of it.
  app.follow.shown(path, scan_id, scan.exclusions);
  send(sink, "scan-done", std::move(payload));
  save_to_history(app, scan_id);
}

}  // namespace

void start_job_thread(std::shared_ptr<AppState> app, std::function<void()> body) {
  app->threads.started();
  try {
    std::thread([app, body = std::move(body)] {
      body();
      app->threads.ended();
    }).detach();
  } catch (const std::system_error&) {
    std::fputs("tallyroot: cannot start a scan thread\n", stderr);
    std::abort();
  }
}

ProgressSnapshot snapshot(const ScanState& scan) {
  ProgressSnapshot s;
  s.files = scan.files.load();
  s.dirs = scan.dirs.load();
  s.bytes = scan.bytes.load();
  s.denied = scan.denied.load();
  s.current = scan.current();
  return s;
}

void spawn_scan(std::shared_ptr<AppState> app, std::string path, std::shared_ptr<ScanState> scan,
                std::shared_ptr<EventSink> sink, std::uint64_t job) {
  auto done = std::make_shared<std::atomic<bool>>(false);
  AppState* state = app.get();
  start_job_thread(app, [scan, done, sink] { report_progress(*scan, *done, *sink); });
  start_job_thread(app, [state, path = std::move(path), scan, done, sink, job] {
    run_worker(*state, path, *scan, *done, *sink, job);
  });
}

}  // namespace tallyroot
