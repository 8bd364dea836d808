/*
 * Finds the user's Documents folder through the shell, or failing that the profile folder, and
 * accepts either only when it exists as a directory.
 */
#include "app/user_folders.hpp"

#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include "wide_windows.hpp"

namespace tallyroot {
namespace {

std::optional<std::string> known_folder(REFKNOWNFOLDERID id) {
  wchar_t* folder = nullptr;
  std::optional<std::string> out;
  if (SUCCEEDED(SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &folder)) && folder) {
    const DWORD attributes = GetFileAttributesW(folder);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) out = windows_platform::narrow(folder);
  }
  // Runs on failure too, as the shell requires; freeing null does nothing.
  CoTaskMemFree(folder);
  return out;
}

}  // namespace

std::optional<std::string> documents_folder() {
  if (auto documents = known_folder(FOLDERID_Documents)) return documents;
  return known_folder(FOLDERID_Profile);
}

}  // namespace tallyroot
