#include "saved_scans.hpp"

#include <algorithm>
#include <chrono>

#include "ncdu_import.hpp"
#include "platform/native_path.hpp"
#include "scan_export.hpp"
#include "wire.hpp"

namespace tallyroot {

Reply export_scan(AppState& app, const std::string& path, std::uint64_t scan_id) {
  if (!is_absolute_path(path)) return Reply{false, "geen absoluut pad"};
  ExportResult result;
  {
    // Shared for the whole write: a move to the trash cannot change the
    // tree halfway through it.
    std::shared_lock lock(app.tree_mutex);
    if (!app.tree) return Reply{false, "geen scan"};
    if (scan_id != app.tree_generation) return Reply{false, "verouderde scan"};
    result = export_scan_file(*app.tree, path);
  }
  if (result.error != ExportError::none) return Reply{false, result.text};
  std::string out = "{\"path\":";
  write_string(out, path);
  out += ",\"bytes\":";
  write_uint(out, result.bytes);
  out += '}';
  return Reply{true, std::move(out)};
}

Reply open_scan(AppState& app, const std::string& path, bool apparent) {
  const auto started = std::chrono::steady_clock::now();
  ImportOptions options;
  options.apparent = apparent;
  ImportOutcome outcome = import_ncdu_file(path, options);
  if (!outcome.tree) return Reply{false, outcome.error};

  std::uint64_t job = 0;
  {
    std::lock_guard lock(app.job_mutex);
    if (app.job) app.job->cancel.store(true);
    app.job.reset();
    job = ++app.jobs_started;
  }
  {
    std::lock_guard lock(app.last_move_mutex);
    app.last_move = {};
  }
  ScanDone done;
  done.path = std::string(outcome.tree->name(0));
  done.size = outcome.tree->node(0).size;
  done.files = outcome.tree->files(0);
  done.dirs = outcome.dirs;
  done.denied = outcome.denied;
  done.apparent = apparent;
  done.read_only = true;
  done.scan_id = install_tree(app, std::move(*outcome.tree), job, true);
  outcome.tree.reset();
  const auto elapsed = std::chrono::steady_clock::now() - started;
  done.elapsed_ms = static_cast<std::uint64_t>(
      std::max<std::int64_t>(0, std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count()));
  std::string out;
  write_scan_done(out, done);
  return Reply{true, std::move(out)};
}

}  // namespace tallyroot
