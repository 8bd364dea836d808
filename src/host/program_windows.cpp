#include "host/program.hpp"

#include <windows.h>

#include <cstdio>

#include "utf8.hpp"
#include "host/app_info.hpp"
#include "wide_windows.hpp"
#include "platform/windows/win_paths_windows.hpp"

namespace tallyroot::host {

using windows_platform::narrow;
using windows_platform::widen;

// <local application data>\<application id>, as the system names it for this user.
std::string data_folder() { return windows_platform::local_data_folder(kApplicationId); }

// The full path as the system resolves it against the current folder, with
// "." and ".." taken out and no trailing backslash except on a drive's root.
bool start_path_from(const char* arg, bool folder, std::optional<std::string>* out) {
  const std::wstring wide = widen(arg);
  std::wstring full(MAX_PATH, L'\0');
  DWORD n = GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
  if (n >= full.size()) {
    full.resize(n);
    n = GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
  }
  const DWORD attributes = n == 0 ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(full.c_str());
  full.resize(n);
  const bool is_folder = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
  const bool is_file = attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY) &&
                       !(attributes & FILE_ATTRIBUTE_DEVICE);
  if (!(folder ? is_folder : is_file)) {
    std::fprintf(stderr, "tallyroot: not a %s: %s\n", folder ? "folder" : "file", to_utf8_lossy(arg).c_str());
    return false;
  }
  // The page is given paths in their ordinary form, never the "\\?\" one.
  if (full.rfind(L"\\\\?\\UNC\\", 0) == 0) full = L"\\" + full.substr(7);
  else if (full.rfind(L"\\\\?\\", 0) == 0 && full.size() >= 6 && full[5] == L':') full = full.substr(4);
  while (folder && full.size() > 3 && (full.back() == L'\\' || full.back() == L'/')) full.pop_back();
  *out = narrow(full);
  return true;
}

}  // namespace tallyroot::host
