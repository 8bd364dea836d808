#pragma once
// Requests for the trash made from what is on the disk now, as a scan of the
// item's folder would have seen it: for the trash suites that call the
// platform's trash directly.

#include <sys/stat.h>

#include <string>
#include <vector>

#include "platform/linux/paths_linux.hpp"
#include "app/recycle_bin.hpp"

namespace tallyroot::testing_support {

// A request for the item at `path`, as a scan of its folder saw it now.
inline TrashRequest request(const std::string& path) {
  TrashRequest r;
  r.place.root = linux_platform::parent_path(path).value_or("/");
  r.place.names = {std::string(linux_platform::base_name(path))};
  struct stat st {};
  if (lstat(path.c_str(), &st) == 0) {
    r.seen.folder = S_ISDIR(st.st_mode);
    r.seen.size = static_cast<std::uint64_t>(st.st_size);
    r.seen.modified = st.st_mtim.tv_sec;
    r.seen.apparent = true;
  }
  return r;
}

inline MoveOutcome trash_paths(const std::vector<std::string>& paths) {
  std::vector<TrashRequest> requests;
  for (const auto& p : paths) requests.push_back(request(p));
  return move_to_trash(requests);
}

}  // namespace tallyroot::testing_support
