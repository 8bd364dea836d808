/*
 * Starts a scan in the background and stops running work on request. Both commands reach the work
 * through the job slots of the app under `job_mutex`, and cancelling only raises a flag, so
 * neither waits for a thread to end.
 */
#include "app/scan_commands.hpp"

#include "app/folder_list.hpp"
#include "app/scan_job.hpp"
#include "exclusions.hpp"

namespace tallyroot::handlers {

Reply start_scan(CommandContext& c, const ScanArgs& a) {
  AppState& app = *c.app;
  auto scan = std::make_shared<ScanState>();
  scan->apparent = a.apparent;
  if (!a.exclude.empty() || a.exclude_caches) {
    std::string why;
    auto rules = Exclusions::make({a.exclude, a.exclude_caches}, why);
    if (!rules) return fail(why);
    scan->exclusions = std::make_shared<const Exclusions>(std::move(*rules));
  }
  // The tree on show is no longer followed while the new one is made.
  app.follow.forget();
  std::uint64_t job = 0;
  {
    // Cancelling the old job, filling the slot and drawing the number happen under one lock, so
    // two starts at once cannot leave an uncancelled scan outside the slot.
    std::lock_guard lock(app.job_mutex);
    if (app.job) app.job->cancel.store(true);
    cancel_opening(app);
    app.job = scan;
    job = ++app.jobs_started;
  }
  {
    std::lock_guard lock(app.last_move_mutex);
    app.last_move = {};
  }
  spawn_scan(c.app, resolve_shown_path(a.path), std::move(scan), c.sink, job);
  return ok("null");
}

Reply cancel_scan(CommandContext& c, const NoArgs&) {
  std::lock_guard lock(c.app->job_mutex);
  if (c.app->job) c.app->job->cancel.store(true);
  cancel_opening(*c.app);
  return ok("null");
}

}  // namespace tallyroot::handlers
