// An import read from a file, through the file's long path.

#include <windows.h>

#include <algorithm>

#include "../ncdu_import.hpp"
#include "wide_windows.hpp"

namespace tallyroot {

ImportOutcome import_ncdu_file(const std::string& path, const ImportOptions& options) {
  ImportOutcome out;
  if (path.empty() || path.find('\0') != std::string::npos) {
    out.error = "niet gevonden";
    return out;
  }
  const std::wstring wide = windows_platform::long_path(path);
  HANDLE h = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    out.error = GetLastError() == ERROR_ACCESS_DENIED ? "geen toegang" : "niet gevonden";
    return out;
  }
  // Opened with backup semantics, a folder opens too and is told apart here.
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(h, &info) || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ||
      GetFileType(h) != FILE_TYPE_DISK) {
    CloseHandle(h);
    out.error = "geen bestand";
    return out;
  }
  out = import_ncdu(
      [h](char* buffer, std::size_t capacity) -> long {
        DWORD got = 0;
        const DWORD want = static_cast<DWORD>(std::min<std::size_t>(capacity, 1u << 30));
        if (!ReadFile(h, buffer, want, &got, nullptr)) return -1;
        return static_cast<long>(got);
      },
      options);
  CloseHandle(h);
  return out;
}

}  // namespace tallyroot
