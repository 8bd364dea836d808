#include "host/explorer_command.hpp"

namespace tallyroot::host {

std::optional<std::wstring> explorer_select_command(std::wstring_view path) {
  if (path.empty() || path.find(L'"') != std::wstring_view::npos) return std::nullopt;
  std::wstring line = L"explorer.exe /select,\"";
  line += path;
  line += L'"';
  return line;
}

std::wstring parent_folder(std::wstring_view path) {
  while (path.size() > 3 && (path.back() == L'\\' || path.back() == L'/')) path.remove_suffix(1);
  if (path.size() <= 3 && path.size() >= 2 && path[1] == L':') return {};  // a drive's root
  const auto cut = path.find_last_of(L"\\/");
  if (cut == std::wstring_view::npos) return {};
  std::wstring_view parent = path.substr(0, cut);
  // A drive's root keeps its backslash.
  if (parent.size() == 2 && parent[1] == L':') return std::wstring(parent) + L'\\';
  // "\\server\share" is the top of a network path: it has no parent.
  if (path.rfind(L"\\\\", 0) == 0) {
    const auto server_end = path.find_first_of(L"\\/", 2);
    if (server_end == std::wstring_view::npos || cut <= server_end) return {};
  }
  return std::wstring(parent);
}

}  // namespace tallyroot::host
