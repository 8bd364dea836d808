#include "app/app_state.hpp"

namespace tallyroot {

std::uint64_t install_tree(AppState& app, Tree tree, std::uint64_t job, bool read_only) {
  auto fresh = std::make_shared<Tree>(std::move(tree));
  std::shared_ptr<Tree> previous;
  std::uint64_t generation = 0;
  {
    std::unique_lock lock(app.tree_mutex);
    if (app.tree && job < app.tree_job) return 0;
    previous = std::move(app.tree);
    app.tree = std::move(fresh);
    app.tree_job = job;
    app.tree_read_only = read_only;
    generation = ++app.tree_generation;
  }
  // `previous` is freed here, outside the lock (or later, by a reader still
  // encoding an answer from it).
  return generation;
}

void cancel_opening(AppState& app) {
  if (app.refreshing) app.refreshing->cancel.store(true);
  std::shared_ptr<OpenJob> opening = std::move(app.opening);  // the slot is empty now
  if (!opening) return;
  {
    std::lock_guard lock(opening->mutex);
    opening->cancel.store(true);
  }
  opening->settled.notify_all();
}

}  // namespace tallyroot
