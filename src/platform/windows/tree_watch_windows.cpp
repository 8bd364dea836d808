// Following a folder is not supported on Windows yet.

#include "app/tree_watch.hpp"

namespace tallyroot {

std::unique_ptr<TreeWatch> start_tree_watch(TreeWatchOptions, std::string& why) {
  why = "following changes is not supported on Windows yet";
  return nullptr;
}

}  // namespace tallyroot
