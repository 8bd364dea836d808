// Saving a tree to a file with the system's file calls.

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "path_join.hpp"
#include "wide_windows.hpp"
#include "platform/windows/win_paths_windows.hpp"
#include "app/scan_export.hpp"

namespace tallyroot {
namespace {

using windows_platform::long_path;

// Turns a system error into the export's own kinds. The result is a new one, so a byte count
// gathered before the failure is not carried along.
ExportResult failure(DWORD error) {
  ExportResult r;
  switch (error) {
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      r.error = ExportError::exists;
      r.text = "bestaat al";
      break;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    // check_export_target() passes ERROR_DIRECTORY when the parent exists but is a file.
    case ERROR_DIRECTORY:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
      r.error = ExportError::no_folder;
      r.text = "niet gevonden";
      break;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      r.error = ExportError::disk_full;
      r.text = "schijf vol";
      break;
    default:
      r.error = ExportError::other;
      r.text = windows_platform::error_text(error);
  }
  return r;
}

// The folder the file goes into ("." for a bare name).
std::string folder_of(const std::string& path) {
  const auto parent = windows_platform::parent_path(path);
  return parent && !parent->empty() ? *parent : ".";
}

}  // namespace

// Tests a target without creating anything: it must be absent and its folder must exist. A zero
// character is refused because c_str() would end the path there, so a different name would be
// tested.
ExportResult check_export_target(const std::string& path) {
  if (path.empty() || path.find('\0') != std::string::npos || path.back() == '/' || path.back() == '\\') {
    return failure(ERROR_PATH_NOT_FOUND);
  }
  if (GetFileAttributesW(long_path(path).c_str()) != INVALID_FILE_ATTRIBUTES) return failure(ERROR_FILE_EXISTS);
  const DWORD missing = GetLastError();
  // Another error, such as denied access, leaves open whether the file exists, so it is reported
  // instead of taken as absent.
  if (missing != ERROR_FILE_NOT_FOUND && missing != ERROR_PATH_NOT_FOUND) return failure(missing);
  const DWORD folder = GetFileAttributesW(long_path(folder_of(path)).c_str());
  if (folder == INVALID_FILE_ATTRIBUTES) return failure(GetLastError());
  if (!(folder & FILE_ATTRIBUTE_DIRECTORY)) return failure(ERROR_DIRECTORY);
  return {};
}

// Writes to a temporary file beside the target, then flushes, closes and renames it. The check
// only gives an early answer; the move at the end decides whether the name is still free.
ExportResult export_scan_file(const Tree& tree, const std::string& path) {
  ExportResult check = check_export_target(path);
  if (check.error != ExportError::none) return check;
  const std::wstring target = long_path(path);
  std::wstring temp;
  HANDLE file = INVALID_HANDLE_VALUE;
  const std::string folder = folder_of(path);
  // Only a taken temporary name leads to another attempt, with the attempt number changing the
  // name; other errors return at once.
  for (unsigned attempt = 0; attempt < 64 && file == INVALID_HANDLE_VALUE; ++attempt) {
    temp = long_path(joined_path(folder, ".tallyroot-export-" + std::to_string(GetCurrentProcessId()) + "-" +
                                             std::to_string(GetTickCount64()) + "-" + std::to_string(attempt)));
    file = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) return failure(GetLastError());
  }
  if (file == INVALID_HANDLE_VALUE) return failure(ERROR_FILE_EXISTS);
  // Set only by a failed WriteFile. If it is still 0 when stream_export fails, ERROR_WRITE_FAULT
  // stands in for it below.
  DWORD error = 0;
  ExportResult r;
  const bool ok = stream_export(
      tree,
      [&](std::string_view piece) {
        while (!piece.empty()) {
          DWORD written = 0;
          const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(piece.size(), 1u << 30));
          if (!WriteFile(file, piece.data(), chunk, &written, nullptr)) {
            error = GetLastError();
            // False tells stream_export that the piece could not be written.
            return false;
          }
          piece.remove_prefix(written);
        }
        return true;
      },
      r.bytes);
  if (!ok) r = failure(error == 0 ? ERROR_WRITE_FAULT : error);
  // The first error is kept: a full disk is still reported as such when a later step fails too.
  if (r.error == ExportError::none && !FlushFileBuffers(file)) r = failure(GetLastError());
  // CloseHandle stands first in the condition so that it runs after an error as well; the file
  // cannot be moved or deleted while this unshared handle is open.
  if (!CloseHandle(file) && r.error == ExportError::none) r = failure(GetLastError());
  // Never over an existing file, even one that appeared meanwhile.
  if (r.error == ExportError::none && !MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH)) {
    r = failure(GetLastError());
  }
  // After a failure above, this removes the partial file.
  DeleteFileW(temp.c_str());  // gone already after the move
  return r;
}

// Writes to a descriptor the caller opened and leaves it open. Binary mode is needed because text
// mode would turn each "\n" into "\r\n".
ExportResult export_scan_fd(const Tree& tree, int fd) {
  _setmode(fd, _O_BINARY);
  ExportResult r;
  int error = 0;
  const bool ok = stream_export(
      tree,
      [&](std::string_view piece) {
        while (!piece.empty()) {
          // _write returns an int, so the count must stay within its range; 1 GiB does.
          const unsigned chunk = static_cast<unsigned>(std::min<std::size_t>(piece.size(), 1u << 30));
          const int n = _write(fd, piece.data(), chunk);
          if (n < 0) {
            error = errno;
            return false;
          }
          piece.remove_prefix(static_cast<std::size_t>(n));
        }
        return true;
      },
      r.bytes);
  if (!ok) {
    r = {};
    r.error = error == ENOSPC ? ExportError::disk_full : ExportError::other;
    // EIO stands in when stream_export failed without a failed _write, as errno was then not
    // recorded.
    r.text = error == ENOSPC ? "schijf vol" : std::strerror(error == 0 ? EIO : error);
  }
  return r;
}

}  // namespace tallyroot
