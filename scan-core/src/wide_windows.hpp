#pragma once
// Names and paths between the native side's 8-bit strings and the system's
// UTF-16. Windows names are sequences of 16-bit units that need not be valid
// UTF-16, so they are kept as WTF-8: UTF-8, with an unpaired surrogate written
// as its own three-byte sequence. The round trip is exact, so a path built
// from scanned names names the real file. Text for the page goes through
// to_utf8_lossy, where such a surrogate becomes one U+FFFD.

#include <cstdint>
#include <string>
#include <string_view>

namespace tallyroot::windows_platform {

// UTF-16 units to WTF-8.
std::string narrow(std::wstring_view wide);
void append_narrow(std::string& out, std::wstring_view wide);

// WTF-8 (or UTF-8) to UTF-16 units. A byte that starts no sequence becomes
// U+FFFD: such a name cannot exist on Windows.
std::wstring widen(std::string_view text);

// The form of an absolute path that the system takes beyond MAX_PATH:
// "C:\a" -> "\\?\C:\a", "\\server\share" -> "\\?\UNC\server\share"; forward
// slashes become backslashes and "." and ".." parts are resolved, since the
// system takes "\\?\" paths verbatim. A path already in that form, or one
// that is not absolute, is only widened.
std::wstring long_path(std::string_view path);

// The system's text for an error code (GetLastError), as UTF-8, without the
// trailing line break.
std::string error_text(std::uint32_t code);

// Seconds since 1970 from a FILETIME's 100-ns units since 1601; 0 before 1970.
inline std::int64_t file_time_seconds(std::uint64_t ticks) noexcept {
  constexpr std::int64_t kEpoch = 116444736000000000LL;  // 1970-01-01 as a file time
  const auto t = static_cast<std::int64_t>(ticks);
  return t < kEpoch ? 0 : (t - kEpoch) / 10000000;
}

}  // namespace tallyroot::windows_platform
