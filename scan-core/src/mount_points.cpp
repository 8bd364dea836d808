/*
 * Stores mount paths as a tree in one hash map, where each path component gets a number that also
 * indexes the mount_ flags.
 */
#include "mount_points.hpp"

#include <cstring>

namespace tallyroot {

// The parent's fixed-width bytes come first, so two different pairs of parent and name cannot
// share a key.
std::string MountPoints::key(Place parent, std::string_view name) {
  std::string k(sizeof parent, '\0');
  std::memcpy(k.data(), &parent, sizeof parent);
  k.append(name);
  return k;
}

void MountPoints::add(std::string_view relative) {
  if (mount_.empty()) mount_.push_back(false);
  Place at = 0;
  bool any = false;
  while (!relative.empty()) {
    const std::size_t slash = relative.find('/');
    const std::string_view part = relative.substr(0, slash);
    relative = slash == std::string_view::npos ? std::string_view{} : relative.substr(slash + 1);
    if (part.empty() || part == ".") continue;
    any = true;
    auto [it, fresh] = children_.try_emplace(key(at, part), static_cast<Place>(mount_.size()));
    if (fresh) mount_.push_back(false);
    at = it->second;
  }
  // A path without real components, such as "./", or one added before must not raise the count
  // again.
  if (!any || mount_[at]) return;
  mount_[at] = true;
  ++mounts_;
}

MountPoints::Place MountPoints::below(Place at, std::string_view name) const {
  if (at == kNone) return kNone;
  const auto it = children_.find(key(at, name));
  return it == children_.end() ? kNone : it->second;
}

}  // namespace tallyroot
