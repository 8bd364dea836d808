#include "platform/linux/paths_linux.hpp"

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
  if (folder == "/") return !path.empty() && path[0] == '/';
  return path.size() >= folder.size() && path.substr(0, folder.size()) == folder &&
         (path.size() == folder.size() || path[folder.size()] == '/');
}

std::optional<std::string> real_path(const std::string& path) {
  std::unique_ptr<char, decltype(&std::free)> resolved(realpath(path.c_str(), nullptr), &std::free);
  if (!resolved) return std::nullopt;
  return std::string(resolved.get());
}

std::string resolve_item_path(const std::string& path) {
  std::string norm = normalize_path(path);
  const auto parent = parent_path(norm);
  if (!parent) return norm;
  const std::string_view name = base_name(norm);
  if (name == "." || name == "..") {
    if (auto whole = real_path(norm)) return *whole;
    return norm;
  }
  const auto real_parent = real_path(*parent);
  if (!real_parent) return norm;
  return joined_path(*real_parent, name);
}

}  // namespace tallyroot::linux_platform
