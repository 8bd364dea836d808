/*
 * Appends one name to a path, adding a backslash unless a separator or a bare drive ends it.
 */
#include "path_join.hpp"

namespace tallyroot {

void join_path(std::string& path, std::string_view name) {
  // "C:" plus "x" stays "C:x", relative to that drive's current folder; a backslash would make it
  // the drive's root.
  const bool bare_drive = path.size() == 2 && path[1] == ':' &&
                          ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
  if (path.empty() || (path.back() != '\\' && path.back() != '/' && !bare_drive)) path.push_back('\\');
  path.append(name);
}

}  // namespace tallyroot
