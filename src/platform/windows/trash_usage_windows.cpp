// What the Recycle Bin holds on one drive, as the shell counts it.

#include <windows.h>
#include <shellapi.h>

#include "app/trash_usage.hpp"
#include "wide_windows.hpp"

namespace tallyroot {

TrashUsage trash_usage(const std::string& mount_point, Deadline) {
  TrashUsage out;
  SHQUERYRBINFO info{};
  info.cbSize = sizeof info;
  const std::wstring root = windows_platform::widen(mount_point);
  if (SHQueryRecycleBinW(root.c_str(), &info) != S_OK) {
    out.complete = false;
    return out;
  }
  out.bytes = info.i64Size < 0 ? 0 : static_cast<std::uint64_t>(info.i64Size);
  out.folders.push_back(TrashFolder{mount_point, out.bytes});
  return out;
}

}  // namespace tallyroot
