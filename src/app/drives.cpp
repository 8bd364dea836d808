#include "app/drives.hpp"

#include <algorithm>
#include <set>
#include <string>

#include "utf8.hpp"

namespace tallyroot {

std::vector<Drive> finish_drive_list(std::vector<Drive> found) {
  std::vector<Drive> kept;
  std::set<std::string> seen;
  for (Drive& d : found) {
    if (d.total == 0) continue;
    if (!seen.insert(d.path).second) continue;
    kept.push_back(std::move(d));
  }
  // Raw paths go out as lossy UTF-8, so that is the order the page sees.
  std::stable_sort(kept.begin(), kept.end(), [](const Drive& a, const Drive& b) {
    return to_utf8_lossy(a.path) < to_utf8_lossy(b.path);
  });
  return kept;
}

}  // namespace tallyroot
