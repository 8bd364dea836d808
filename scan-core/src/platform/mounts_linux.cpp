// The mount points below a folder, from /proc/self/mountinfo. The folder is
// resolved first (links, "..", relative paths), since mountinfo names mount
// points by their resolved paths.

#include <climits>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>

#include "../mount_points.hpp"

namespace tallyroot {

MountPoints read_mount_points_below(const std::string& path) {
  std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
  if (!resolved) return {};
  std::ifstream in("/proc/self/mountinfo", std::ios::binary);
  if (!in) return {};
  std::ostringstream text;
  text << in.rdbuf();
  return mount_points_below(resolved.get(), text.str());
}

}  // namespace tallyroot
