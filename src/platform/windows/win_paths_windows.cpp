/*
 * Splits, compares and resolves Windows paths, mostly as plain text without touching the disk.
 * root_length decides where the root ends, and trim_trailing and parent_path use that length as a
 * floor they do not cut below; base_name ignores the root. final_folder_path has to open the
 * folder, and local_data_folder asks the shell first, then the environment. No state is kept
 * between calls.
 */
#include "platform/windows/win_paths_windows.hpp"

#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <vector>

#include "wide_windows.hpp"
#include "utf8.hpp"

namespace tallyroot::windows_platform {

std::size_t root_length(std::string_view path) {
  if (path.starts_with("\\\\?\\") || path.starts_with("//?/")) {
    const std::string_view rest = path.substr(4);
    if (rest.size() >= 4 && (rest.substr(0, 4) == "UNC\\" || rest.substr(0, 4) == "unc\\" || rest.substr(0, 4) == "UNC/")) {
      // Measured as a plain share path: the 8 prefix characters stand in for the 2 backslashes
      // added here. \\?\UNC\s\h\x gives 8 + 6 - 2 = 12.
      return 4 + 4 + root_length(std::string("\\\\") + std::string(rest.substr(4))) - 2;
    }
    return 4 + root_length(rest);
  }
  if (path.size() >= 2 && path[1] == ':') return path.size() >= 3 && is_separator(path[2]) ? 3 : 2;
  if (path.size() >= 2 && is_separator(path[0]) && is_separator(path[1])) {
    // \\server\share\ : the server and the share belong to the root.
    std::size_t at = 2;
    for (int part = 0; part < 2; ++part) {
      while (at < path.size() && !is_separator(path[at])) ++at;
      // Steps over the separator after the server only; the one after the share is added in the
      // return, if present.
      if (part == 0 && at < path.size()) ++at;
    }
    return at < path.size() ? at + 1 : at;
  }
  if (!path.empty() && is_separator(path[0])) return 1;
  return 0;
}

std::string trim_trailing(std::string_view path) {
  const std::size_t root = root_length(path);
  std::size_t end = path.size();
  while (end > root && is_separator(path[end - 1])) --end;
  return std::string(path.substr(0, end));
}

std::optional<std::string> parent_path(std::string_view path) {
  const std::string trimmed = trim_trailing(path);
  const std::size_t root = root_length(trimmed);
  // Nothing lies above a bare root. A single relative name passes this test and yields an empty
  // parent, not nothing.
  if (trimmed.size() <= root) return std::nullopt;
  std::size_t cut = trimmed.size();
  while (cut > root && !is_separator(trimmed[cut - 1])) --cut;
  std::string parent = trimmed.substr(0, cut);
  return trim_trailing(parent);
}

std::string_view base_name(std::string_view path) {
  std::size_t end = path.size();
  while (end > 0 && is_separator(path[end - 1])) --end;
  std::size_t start = end;
  while (start > 0 && !is_separator(path[start - 1])) --start;
  return path.substr(start, end - start);
}

std::wstring comparison_form(std::string_view path) {
  const std::wstring text = widen(to_utf8_lossy(path));
  std::wstring lower;
  if (!text.empty()) {
    // Without a buffer the call only returns the length needed; 0 means failure and leads to
    // CharLowerBuffW on a copy.
    const int n = LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_LOWERCASE, text.data(), static_cast<int>(text.size()),
                                nullptr, 0, nullptr, nullptr, 0);
    if (n > 0) {
      lower.resize(static_cast<std::size_t>(n));
      LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_LOWERCASE, text.data(), static_cast<int>(text.size()), lower.data(), n,
                    nullptr, nullptr, 0);
    } else {
      lower = text;
      CharLowerBuffW(lower.data(), static_cast<DWORD>(lower.size()));
    }
  }
  // The system takes either separator.
  for (wchar_t& c : lower) {
    if (c == L'/') c = L'\\';
  }
  while (!lower.empty() && lower.back() == L'\\') lower.pop_back();
  return lower;
}

std::string strip_long_prefix(std::string_view path) {
  // Tested first because the shorter prefix matches too and would leave UNC\server\share.
  if (path.starts_with("\\\\?\\UNC\\")) return "\\\\" + std::string(path.substr(8));
  if (path.starts_with("\\\\?\\")) return std::string(path.substr(4));
  return std::string(path);
}

std::optional<std::string> final_folder_path(const std::string& folder) {
  // CreateFileW opens a folder only with FILE_FLAG_BACKUP_SEMANTICS.
  HANDLE h = CreateFileW(long_path(folder).c_str(), FILE_READ_ATTRIBUTES,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return std::nullopt;
  std::vector<wchar_t> buffer(512);
  DWORD n = 0;
  for (;;) {
    n = GetFinalPathNameByHandleW(h, buffer.data(), static_cast<DWORD>(buffer.size()), FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    // On success n leaves out the terminating null, so it is below the size; a short buffer gives
    // the size needed, null included. Failure gives 0 and also ends the loop.
    if (n < buffer.size()) break;
    buffer.resize(n + 1);
  }
  CloseHandle(h);
  if (n == 0) return std::nullopt;
  return strip_long_prefix(narrow(std::wstring_view(buffer.data(), n)));
}

std::string local_data_folder(std::string_view app_id) {
  wchar_t* folder = nullptr;
  std::string base;
  if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_DEFAULT, nullptr, &folder)) && folder) {
    base = narrow(folder);
  }
  CoTaskMemFree(folder);
  if (base.empty()) {
    wchar_t value[32768];
    const DWORD n = GetEnvironmentVariableW(L"LOCALAPPDATA", value, 32768);
    // 0 means unset or empty; n at or above the size means the value did not fit.
    if (n == 0 || n >= 32768) return {};
    base = narrow(std::wstring_view(value, n));
  }
  return trim_trailing(base) + "\\" + std::string(app_id);
}

}  // namespace tallyroot::windows_platform
