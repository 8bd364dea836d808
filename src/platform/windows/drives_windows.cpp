// The drive list from the system's volume functions: every mount point of
// every fixed or removable volume.

#include <windows.h>

#include <vector>

#include "app/drives.hpp"
#include "wide_windows.hpp"

namespace tallyroot {
namespace {

using windows_platform::narrow;

// The mount points of a volume (a double-zero-terminated list), or nothing
// when they cannot be read.
std::vector<std::wstring> mount_points(const wchar_t* volume) {
  std::vector<wchar_t> buffer(MAX_PATH + 1);
  DWORD needed = 0;
  while (!GetVolumePathNamesForVolumeNameW(volume, buffer.data(), static_cast<DWORD>(buffer.size()), &needed)) {
    if (GetLastError() != ERROR_MORE_DATA || needed <= buffer.size()) return {};
    buffer.resize(needed);
  }
  std::vector<std::wstring> out;
  for (const wchar_t* at = buffer.data(); *at; at += wcslen(at) + 1) out.emplace_back(at);
  return out;
}

// Type, label and sizes for the mount points of one volume; `root` is where
// the volume is asked about (the volume name or a drive root).
void add_volume(const std::wstring& root, const std::vector<std::wstring>& points, std::vector<Drive>& out) {
  if (points.empty()) return;
  const UINT type = GetDriveTypeW(root.c_str());
  if (type != DRIVE_FIXED && type != DRIVE_REMOVABLE) return;
  wchar_t label[MAX_PATH + 1] = {};
  if (!GetVolumeInformationW(root.c_str(), label, MAX_PATH + 1, nullptr, nullptr, nullptr, nullptr, 0)) return;
  label[MAX_PATH] = 0;
  const std::string label_text = narrow(std::wstring_view(label, wcslen(label)));  // cut at its first zero
  for (const std::wstring& point : points) {
    Drive d;
    d.path = narrow(point);
    d.label = label_text;
    d.removable = type == DRIVE_REMOVABLE;
    ULARGE_INTEGER available{}, total{}, free{};
    // The third: every free byte, not only those left to this user.
    if (GetDiskFreeSpaceExW(point.c_str(), &available, &total, &free)) {
      d.total = total.QuadPart;
      d.free = free.QuadPart;
      d.used = d.free < d.total ? d.total - d.free : 0;  // Windows keeps no space aside for the system
    }
    out.push_back(std::move(d));
  }
}

// The drive letters, for a system whose volume enumeration lists nothing.
std::vector<Drive> from_drive_letters() {
  std::vector<Drive> found;
  wchar_t letters[26 * 4 + 2] = {};
  const DWORD n = GetLogicalDriveStringsW(static_cast<DWORD>(std::size(letters)), letters);
  if (n == 0 || n > std::size(letters)) return found;
  for (const wchar_t* at = letters; *at; at += wcslen(at) + 1) add_volume(at, {at}, found);
  return found;
}

}  // namespace

std::vector<Drive> list_drives() {
  std::vector<Drive> found;
  wchar_t volume[MAX_PATH + 1] = {};
  HANDLE find = FindFirstVolumeW(volume, MAX_PATH + 1);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      add_volume(volume, mount_points(volume), found);
    } while (FindNextVolumeW(find, volume, MAX_PATH + 1));
    FindVolumeClose(find);
  }
  if (found.empty()) found = from_drive_letters();
  return finish_drive_list(std::move(found));
}

}  // namespace tallyroot
