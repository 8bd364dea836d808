#pragma once
// std::filesystem paths from and to the native side's 8-bit strings: raw
// bytes on Linux, WTF-8 on Windows (so that a name that is not valid UTF-16
// still names its file).

#include <filesystem>
#include <string>
#include <string_view>

#ifdef _WIN32
#include "wide_windows.hpp"
#endif

namespace tallyroot {

#ifdef _WIN32
inline constexpr std::string_view kPathSeparators = "\\/";
inline std::filesystem::path to_fs_path(const std::string& text) { return {windows_platform::widen(text)}; }
inline std::string from_fs_path(const std::filesystem::path& path) { return windows_platform::narrow(path.native()); }
// "C:\x" or "\\server\share\x" (either separator).
inline bool is_absolute_path(std::string_view path) {
  const auto separator = [](char c) { return c == '\\' || c == '/'; };
  if (path.size() >= 3 && path[1] == ':' && separator(path[2])) return true;
  return path.size() >= 2 && separator(path[0]) && separator(path[1]);
}
#else
inline constexpr std::string_view kPathSeparators = "/";
inline std::filesystem::path to_fs_path(const std::string& text) { return {text}; }
inline std::string from_fs_path(const std::filesystem::path& path) { return path.native(); }
inline bool is_absolute_path(std::string_view path) { return !path.empty() && path.front() == '/'; }
#endif

}  // namespace tallyroot
