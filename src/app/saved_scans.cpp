/*
 * Writes the current tree to a file, and reads a saved file back in as a read-only tree. Opening
 * is split over two threads: the command registers a shared OpenJob, starts a job thread and waits
 * on the job's condition variable, while that thread imports the file, installs the tree and
 * settles the job with the reply text. The job mutex of the app decides which request is current,
 * and the mutex of the OpenJob guards only the answer.
 */
#include "app/saved_scans.hpp"

#include <algorithm>
#include <chrono>

#include "ncdu_import.hpp"
#include "app/native_path.hpp"
#include "app/scan_export.hpp"
#include "app/scan_job.hpp"
#include "scanner.hpp"
#include "app/wire.hpp"

namespace tallyroot {

// For the cases without a fixed text the view points into `result.text`, so `result` must outlive
// it.
std::string_view export_error_text(const ExportResult& result) {
  switch (result.error) {
    case ExportError::exists: return kExists;
    case ExportError::no_folder: return kNotFound;
    case ExportError::disk_full: return kDiskFull;
    case ExportError::none:
    case ExportError::other: break;
  }
  return result.text;
}

namespace {

// The job thread's part: reads the file, then settles the job with the tree
// installed or the reason why not.
void read_saved_scan(AppState& app, const std::shared_ptr<OpenJob>& opening, const std::string& path, bool apparent,
                     std::uint64_t job) {
  const auto started = std::chrono::steady_clock::now();
  ImportOptions options;
  options.apparent = apparent;
  options.cancel = &opening->cancel;
  ImportOutcome outcome;
  try {
    outcome = app.import(path, options);
  } catch (const std::bad_alloc&) {
    // Drops whatever the failed import left, so that only the error remains and no tree is
    // installed.
    outcome = ImportOutcome{};
    outcome.error = std::string(kOutOfMemory);
  }
  // Runs partly with `job_mutex` held, so the OpenJob's mutex is always taken second here; taking
  // the two the other way round elsewhere could deadlock.
  const auto settle = [&](bool ok, std::string text) {
    {
      std::lock_guard lock(opening->mutex);
      opening->finished = true;
      opening->ok = ok;
      opening->text = std::move(text);
      if (!ok && outcome.failure.problem != ImportProblem::none) {
        opening->terminal_text = import_error_text(outcome.failure, TextLanguage::english);
      }
    }
    opening->settled.notify_all();
  };
  {
    // Out of the slot from here on: whether it was cancelled is decided now.
    std::lock_guard lock(app.job_mutex);
    // A newer open may have put its own job in the slot already; that one must stay.
    if (app.opening == opening) app.opening.reset();
    if (opening->cancel.load() || outcome.cancelled) return settle(false, std::string(kCancelledOpen));
    if (!outcome.tree) return settle(false, import_bridge_error(outcome));
    // The running scan is stopped only now that a tree has been read, so a file that cannot be
    // read leaves it going.
    if (app.job) app.job->cancel.store(true);
    app.job.reset();
  }
  {
    std::lock_guard lock(app.last_move_mutex);
    app.last_move = {};
  }
  ScanDone done;
  // The facts are taken from the tree before `install_tree`, which it is moved into.
  done.path = std::string(outcome.tree->name(0));
  done.size = outcome.tree->node(0).size;
  done.files = outcome.tree->files(0);
  done.dirs = outcome.dirs;
  done.denied = outcome.denied;
  done.apparent = apparent;
  done.read_only = true;
  done.excluded = outcome.tree->excluded;
  done.scan_id = install_tree(app, std::move(*outcome.tree), job, true);
  outcome.tree.reset();
  release_dropped_tree_memory();
  const auto elapsed = std::chrono::steady_clock::now() - started;
  done.elapsed_ms = static_cast<std::uint64_t>(
      std::max<std::int64_t>(0, std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count()));
  std::string out;
  write_scan_done(out, done);
  settle(true, std::move(out));
}

}  // namespace

namespace handlers {

std::string_view ExportArgs::invalid() const { return is_absolute_path(path) ? std::string_view() : kNotAbsolute; }

Reply export_scan(CommandContext& c, const ExportArgs& a) {
  // The slot stays held shared for the whole write: a move to the trash
  // cannot change the tree halfway through it.
  const ExportResult result = export_scan_file(*c.slot.tree(), a.path);
  // The reply needs only `result` and the path, so the slot is given up before it is built.
  c.slot.release();
  if (result.error != ExportError::none) return fail(export_error_text(result));
  std::string out = "{\"path\":";
  write_string(out, a.path);
  out += ",\"bytes\":";
  write_uint(out, result.bytes);
  out += '}';
  return ok(std::move(out));
}

Reply open_scan(CommandContext& c, const PathArgs& a) {
  const std::shared_ptr<AppState>& app = c.app;
  const std::string& path = a.path;
  const bool apparent = a.apparent;
  // A saved scan has nothing on the disk to follow.
  app->follow.forget();
  auto opening = std::make_shared<OpenJob>();
  std::uint64_t job = 0;
  {
    std::lock_guard lock(app->job_mutex);
    cancel_opening(*app);
    app->opening = opening;
    // Scans and opens draw their numbers from one counter under this lock, so the later request
    // has the larger one: an open numbered 4 is older than a scan numbered 5.
    job = ++app->jobs_started;
  }
  // The bare `state` pointer stays valid because `start_job_thread` keeps its own share of the app
  // until the body has ended.
  start_job_thread(app, [state = app.get(), opening, path, apparent, job] {
    read_saved_scan(*state, opening, path, apparent, job);
  });
  std::unique_lock lock(opening->mutex);
  // A cancel ends the wait without the job being finished; the thread shares ownership of
  // `opening`, so it can still settle it after this caller has left.
  opening->settled.wait(lock, [&] { return opening->finished || opening->cancel.load(); });
  if (!opening->finished) return fail(kCancelledOpen);
  return Reply{opening->ok, opening->text, opening->terminal_text};
}

}  // namespace handlers
}  // namespace tallyroot
