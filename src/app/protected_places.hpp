#pragma once
// Places the native side never moves to the trash, whatever the page asks.

#include <string>

namespace tallyroot {

// True for a path that must be skipped: a root (a path without a parent), a
// mount point, a system folder or one of the user's own special places. The
// places that come from the environment are read anew at every call. `path`
// is the resolved absolute path that would be moved.
bool is_protected_place(const std::string& path);

}  // namespace tallyroot
