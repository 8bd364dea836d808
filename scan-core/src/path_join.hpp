#pragma once
// The one way the native code puts a name below a folder: with a single
// separator, none added after one already there ("/" stays "/x", not "//x")
// nor, on Windows, after a bare drive ("C:" gives "C:x", as the system reads
// a path relative to that drive's current folder). An empty folder gives the
// separator and the name. Names and paths are raw bytes (WTF-8 on Windows);
// on Windows either slash counts as a separator and "\" is the one added.

#include <string>
#include <string_view>

namespace tallyroot {

// Appends `name` to `path`.
void join_path(std::string& path, std::string_view name);

// `folder` with `name` below it.
inline std::string joined_path(std::string_view folder, std::string_view name) {
  std::string out(folder);
  join_path(out, name);
  return out;
}

}  // namespace tallyroot
