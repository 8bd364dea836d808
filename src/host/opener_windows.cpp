#include "host/opener.hpp"

#include <windows.h>
#include <objbase.h>
#include <shellapi.h>

#include <cctype>

#include "host/explorer_command.hpp"
#include "wide_windows.hpp"

namespace tallyroot::host {

namespace {

using windows_platform::error_text;
using windows_platform::widen;

// The shell may hand an address or a folder to an extension that needs COM
// on the calling thread.
void ensure_com() {
  thread_local bool ready = false;
  if (ready) return;
  const HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  ready = SUCCEEDED(hr) || hr == RPC_E_CHANGED_MODE;
}

// ShellExecuteW "open"; the system's text when it fails.
std::optional<std::string> shell_open(const std::wstring& target) {
  ensure_com();
  SetLastError(0);
  const auto result = reinterpret_cast<INT_PTR>(
      ShellExecuteW(nullptr, L"open", target.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  if (result > 32) return std::nullopt;
  DWORD code = GetLastError();
  if (code == 0) code = result == SE_ERR_NOASSOC ? ERROR_NO_ASSOCIATION : ERROR_FILE_NOT_FOUND;
  return error_text(code);
}

// explorer.exe from the Windows folder, never found through the search path.
std::wstring explorer_program() {
  wchar_t folder[MAX_PATH];
  const UINT n = GetWindowsDirectoryW(folder, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return L"C:\\Windows\\explorer.exe";
  return std::wstring(folder, n) + L"\\explorer.exe";
}

// Starts explorer with the selection and lets it run on its own; the error code otherwise.
DWORD start_explorer(const std::wstring& line) {
  std::wstring program = explorer_program();
  std::wstring mutable_line = line;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(program.c_str(), mutable_line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &process))
    return GetLastError();
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return 0;
}

bool absolute(std::wstring_view path) {
  const wchar_t d = path.empty() ? 0 : path[0];
  const bool letter = (d >= L'A' && d <= L'Z') || (d >= L'a' && d <= L'z');
  const bool drive = path.size() >= 3 && letter && path[1] == L':' && (path[2] == L'\\' || path[2] == L'/');
  return drive || path.rfind(L"\\\\", 0) == 0;
}

}  // namespace

bool is_openable_url(const std::string& url) {
  // The scheme: a letter, then letters, digits, "+", "-" or ".", up to the colon.
  const auto colon = url.find(':');
  if (colon == std::string::npos || colon == 0) return false;
  std::string scheme;
  for (std::size_t i = 0; i < colon; ++i) {
    const unsigned char c = static_cast<unsigned char>(url[i]);
    if (!(std::isalpha(c) || (i > 0 && (std::isdigit(c) || c == '+' || c == '-' || c == '.')))) return false;
    scheme += static_cast<char>(std::tolower(c));
  }
  // No spaces or control characters: those make no valid address.
  for (unsigned char c : url)
    if (c <= 0x20 || c == 0x7f) return false;
  return is_allowed_url_scheme(scheme);
}

std::optional<std::string> open_url(const std::string& url) {
  if (!is_openable_url(url)) return std::string("adres niet toegestaan");
  return shell_open(widen(url));
}

// Explorer is started at once and not waited for, so the answer is known
// here: a failure is the call's own, and `on_failed` is never needed.
std::optional<std::string> reveal_in_file_manager(const std::string& path, RevealFailed) {
  const std::wstring wide = widen(path);
  if (!absolute(wide)) return std::string("ongeldig pad");
  const auto line = explorer_select_command(wide);
  if (!line) return std::string("een pad met een aanhalingsteken (\") kan de verkenner niet tonen");
  const DWORD failure = start_explorer(*line);
  if (failure == 0) return std::nullopt;
  const std::wstring parent = parent_folder(wide);
  if (!parent.empty() && !shell_open(parent)) return std::nullopt;
  return error_text(failure);
}

std::optional<std::string> open_trash_folder(RevealFailed) { return shell_open(L"shell:RecycleBinFolder"); }

bool wait_for_reveals(std::chrono::milliseconds) { return true; }

}  // namespace tallyroot::host
