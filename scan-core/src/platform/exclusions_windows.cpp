// Exclusion rules on Windows: the portable glob matcher (case-sensitive,
// as on Linux), and files read through the wide-character calls.

#include <windows.h>

#include <string>

#include "exclusions.hpp"
#include "wide_windows.hpp"

namespace tallyroot {
namespace {

// The whole of a regular file, or false. Reparse points are not followed.
bool read_regular(const std::string& path, std::size_t limit, std::string& out) {
  // The path goes through long_path to become the wide string that CreateFileW takes.
  const std::wstring wide = windows_platform::long_path(path);
  // The flag opens a link itself instead of its target, so the attribute check below can see and
  // refuse it. Sharing everything lets other programs keep writing, renaming or deleting the file
  // meanwhile.
  HANDLE h = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(h, &info) ||
      (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
    CloseHandle(h);
    return false;
  }
  char buffer[8192];
  // The limit stops further reads but does not trim: with a limit of 100, a 10000-byte file can
  // leave 8192 bytes in `out`.
  while (out.size() < limit) {
    DWORD n = 0;
    if (!ReadFile(h, buffer, sizeof buffer, &n, nullptr)) {
      CloseHandle(h);
      return false;
    }
    if (n == 0) break;
    out.append(buffer, n);
  }
  CloseHandle(h);
  return true;
}

}  // namespace

bool glob_match(const char* pattern, const char* text, bool pathname) {
  return portable_glob_match(pattern, text, pathname);
}

bool is_cache_folder(const std::string& path) {
  std::string tag = path;
  if (tag.empty() || (tag.back() != '\\' && tag.back() != '/')) tag += '\\';
  tag += "CACHEDIR.TAG";
  std::string head;
  if (!read_regular(tag, kCacheTagSignature.size(), head)) return false;
  // Only the leading bytes are compared, so text after the signature does not matter; a shorter
  // file never matches.
  return head.compare(0, kCacheTagSignature.size(), kCacheTagSignature) == 0 && head.size() >= kCacheTagSignature.size();
}

bool read_pattern_file(const std::string& path, std::vector<std::string>& out, std::string& error) {
  std::string text;
  // With npos as the limit, reading goes on to the end of the file. On failure `out` is left as it
  // was.
  if (!read_regular(path, std::string::npos, text)) {
    error = "cannot read the exclude file " + path;
    return false;
  }
  split_patterns(text, out);
  return true;
}

}  // namespace tallyroot
