// The places Windows keeps for itself: the Windows folder with everything in
// it, the program folders, the program data folder and the user's profile
// folder themselves, every root, and the Recycle Bin's own folders.

#include <windows.h>

#include <array>
#include <vector>

#include "path_join.hpp"
#include "wide_windows.hpp"
#include "platform/windows/win_paths_windows.hpp"
#include "app/protected_places.hpp"
#include "app/recycle_bin.hpp"

namespace tallyroot {
namespace {

using namespace windows_platform;

constexpr std::array<const wchar_t*, 6> kPlaces = {L"SystemRoot",        L"windir",      L"ProgramFiles",
                                                  L"ProgramFiles(x86)", L"ProgramData", L"USERPROFILE"};

std::optional<std::wstring> environment(const wchar_t* name) {
  std::vector<wchar_t> buffer(256);
  for (;;) {
    SetLastError(ERROR_SUCCESS);
    const DWORD n = GetEnvironmentVariableW(name, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) {
      if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
      return std::wstring();
    }
    if (n < buffer.size()) return std::wstring(buffer.data(), n);
    buffer.resize(n);
  }
}

// A component named "$recycle.bin" (in comparison form): the Recycle Bin of
// a drive and everything in it.
bool in_recycle_bin(const std::wstring& form) {
  constexpr std::wstring_view kBin = L"$recycle.bin";
  std::size_t start = 0;
  while (start <= form.size()) {
    std::size_t end = form.find_first_of(L"\\/", start);
    if (end == std::wstring::npos) end = form.size();
    if (std::wstring_view(form).substr(start, end - start) == kBin) return true;
    start = end + 1;
  }
  return false;
}

}  // namespace

bool is_protected_place(const std::string& path) {
  if (!parent_path(path)) return true;
  const std::wstring form = comparison_form(path);
  if (!parent_path(narrow(form))) return true;
  if (in_recycle_bin(form)) return true;
  for (const wchar_t* name : kPlaces) {
    const auto value = environment(name);
    if (!value || value->empty()) continue;
    const std::wstring place = comparison_form(narrow(*value));
    if (place.empty()) continue;
    if (form == place) return true;
    constexpr std::wstring_view kWindows = L"\\windows";
    if (place.size() >= kWindows.size() && place.compare(place.size() - kWindows.size(), kWindows.size(), kWindows) == 0 &&
        form.size() > place.size() && form.compare(0, place.size(), place) == 0 && form[place.size()] == L'\\') {
      return true;
    }
  }
  return false;
}

std::string resolve_trash_path(const std::string& path) {
  const auto parent = parent_path(path);
  if (!parent) return trim_trailing(path);
  const std::string name(base_name(path));
  const auto real = final_folder_path(*parent);
  const std::string folder = trim_trailing(real ? *real : *parent);
  return joined_path(folder, name);
}

}  // namespace tallyroot
