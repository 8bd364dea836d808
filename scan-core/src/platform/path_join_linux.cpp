/*
 * Appends one name to a path, adding a slash unless the path already ends in one.
 */
#include "path_join.hpp"

namespace tallyroot {

void join_path(std::string& path, std::string_view name) {
  if (path.empty() || path.back() != '/') path.push_back('/');
  path.append(name);
}

}  // namespace tallyroot
