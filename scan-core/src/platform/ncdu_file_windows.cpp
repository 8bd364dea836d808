// An import read from a file, through the file's long path.

#include <windows.h>

#include <algorithm>

#include "ncdu_import.hpp"
#include "wide_windows.hpp"

namespace tallyroot {
namespace {

ImportOutcome refused(ImportProblem problem) {
  ImportOutcome out;
  out.failure.problem = problem;
  out.error = import_error_text(out.failure, TextLanguage::dutch);
  return out;
}

}  // namespace

ImportOutcome import_ncdu_file(const std::string& path, const ImportOptions& options) {
  if (path.empty() || path.find('\0') != std::string::npos) return refused(ImportProblem::not_found);
  const std::wstring wide = windows_platform::long_path(path);
  HANDLE h = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (h == INVALID_HANDLE_VALUE)
    return refused(GetLastError() == ERROR_ACCESS_DENIED ? ImportProblem::no_access : ImportProblem::not_found);
  // Opened with backup semantics, a folder opens too and is told apart here.
  BY_HANDLE_FILE_INFORMATION info;
  LARGE_INTEGER size{};
  if (!GetFileInformationByHandle(h, &info) || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ||
      GetFileType(h) != FILE_TYPE_DISK || !GetFileSizeEx(h, &size)) {
    CloseHandle(h);
    return refused(ImportProblem::not_a_file);
  }
  // Read up to the size it had when it was opened: a file that keeps growing
  // cannot feed the import forever. One that ends before that size was cut
  // while it was read.
  auto left = static_cast<std::uint64_t>(size.QuadPart);
  ImportOutcome out = import_ncdu(
      [h, &left](char* buffer, std::size_t capacity) -> long {
        if (left == 0) return 0;
        DWORD got = 0;
        const auto want = static_cast<DWORD>(std::min<std::uint64_t>({capacity, left, 1u << 30}));
        if (!ReadFile(h, buffer, want, &got, nullptr)) return -1;
        if (got == 0) return kSourceShortened;
        left -= got;
        return static_cast<long>(got);
      },
      options);
  CloseHandle(h);
  return out;
}

std::uint64_t import_memory_share() {
  MEMORYSTATUSEX status{};
  status.dwLength = sizeof status;
  if (!GlobalMemoryStatusEx(&status) || status.ullAvailPhys == 0) return UINT64_MAX;
  return status.ullAvailPhys / 2;
}

}  // namespace tallyroot
