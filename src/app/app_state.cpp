#include "app_state.hpp"

namespace tallyroot {

void install_tree(AppState& app, Tree tree) {
  auto fresh = std::make_shared<Tree>(std::move(tree));
  std::shared_ptr<Tree> previous;
  {
    std::unique_lock lock(app.tree_mutex);
    previous = std::move(app.tree);
    app.tree = std::move(fresh);
    ++app.tree_generation;
  }
  // `previous` is freed here, outside the lock (or later, by a reader still
  // encoding an answer from it).
}

}  // namespace tallyroot
