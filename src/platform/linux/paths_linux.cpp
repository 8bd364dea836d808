/*
 * Cleans, splits and compares Linux paths, and finds the documents folder in the text of a
 * settings file. Most helpers work on the text alone and expect a path that normalize_path has
 * cleaned, which does not take out "." or ".." parts. Only real_path asks the file system, and
 * resolve_item_path combines it with the text helpers.
 */
#include "platform/linux/paths_linux.hpp"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <memory>

#include "path_join.hpp"

namespace tallyroot::linux_platform {

std::string normalize_path(std::string_view path) {
  std::string out;
  out.reserve(path.size());
  for (char c : path) {
    if (c == '/' && !out.empty() && out.back() == '/') continue;
    out += c;
  }
  while (out.size() > 1 && out.back() == '/') out.pop_back();
  return out;
}

std::optional<std::string> parent_path(std::string_view path) {
  if (path == "/") return std::nullopt;
  const auto slash = path.rfind('/');
  if (slash == std::string_view::npos) return std::nullopt;
  if (slash == 0) return std::string("/");
  return std::string(path.substr(0, slash));
}

std::string_view base_name(std::string_view path) {
  const auto slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

bool is_within(std::string_view path, std::string_view folder) {
  // Without this case "/usr" would not count as inside "/", since the test below looks for a slash
  // after the folder's name. That same test keeps "/usrlocal" out of "/usr".
  if (folder == "/") return !path.empty() && path[0] == '/';
  return path.size() >= folder.size() && path.substr(0, folder.size()) == folder &&
         (path.size() == folder.size() || path[folder.size()] == '/');
}

std::optional<std::string> real_path(const std::string& path) {
  // Given a null buffer, realpath allocates the result with malloc, so it must be released with
  // free.
  std::unique_ptr<char, decltype(&std::free)> resolved(realpath(path.c_str(), nullptr), &std::free);
  if (!resolved) return std::nullopt;
  return std::string(resolved.get());
}

std::string resolve_item_path(const std::string& path) {
  std::string norm = normalize_path(path);
  const auto parent = parent_path(norm);
  if (!parent) return norm;
  const std::string_view name = base_name(norm);
  // These names stand for another folder, not an entry of the parent, so the path has to be
  // resolved as a whole.
  if (name == "." || name == "..") {
    if (auto whole = real_path(norm)) return *whole;
    return norm;
  }
  const auto real_parent = real_path(*parent);
  if (!real_parent) return norm;
  return joined_path(*real_parent, name);
}

std::optional<std::string> xdg_documents_dir(std::string_view user_dirs, std::string_view home) {
  constexpr std::string_view kKey = "XDG_DOCUMENTS_DIR";
  std::optional<std::string> found;
  while (!user_dirs.empty()) {
    // npos is the largest size, so min turns a missing newline into the end of the text.
    const auto end = std::min(user_dirs.find('\n'), user_dirs.size());
    std::string_view line = user_dirs.substr(0, end);
    user_dirs.remove_prefix(std::min(end + 1, user_dirs.size()));
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    if (!line.starts_with(kKey)) continue;
    line.remove_prefix(kKey.size());
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    if (!line.starts_with("=\"")) continue;
    line.remove_prefix(2);
    std::string value;
    bool closed = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
      if (line[i] == '"') {
        closed = true;
        break;
      }
      // The character after a backslash is taken as it is, so \" does not close the value.
      if (line[i] == '\\' && i + 1 < line.size()) ++i;
      value += line[i];
    }
    if (!closed) continue;
    std::string path;
    if (value.starts_with("$HOME")) {
      const std::string_view rest = std::string_view(value).substr(5);
      // "$HOME" and "$HOME/Docs" pass, while "$HOMEX/Docs" names something else and is skipped.
      if (!rest.empty() && rest.front() != '/') continue;
      path = std::string(home) + std::string(rest);
    } else if (value.starts_with("/")) {
      path = value;
    } else {
      continue;
    }
    path = normalize_path(path);
    // A later line naming the home folder clears an earlier result, while the lines skipped above
    // leave it standing.
    found = path == normalize_path(home) ? std::nullopt : std::optional<std::string>(path);
  }
  return found;
}

}  // namespace tallyroot::linux_platform
