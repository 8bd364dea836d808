#include "app_state.hpp"

namespace tallyroot {

bool install_tree(AppState& app, Tree tree, std::uint64_t job) {
  auto fresh = std::make_shared<Tree>(std::move(tree));
  std::shared_ptr<Tree> previous;
  {
    std::unique_lock lock(app.tree_mutex);
    if (app.tree && job < app.tree_job) return false;
    previous = std::move(app.tree);
    app.tree = std::move(fresh);
    app.tree_job = job;
    ++app.tree_generation;
  }
  // `previous` is freed here, outside the lock (or later, by a reader still
  // encoding an answer from it).
  return true;
}

}  // namespace tallyroot
