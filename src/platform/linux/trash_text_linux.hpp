#pragma once
// Names and messages shared by the parts of the freedesktop.org Trash.

#include <cstring>
#include <string>
#include <string_view>

#include "utf8.hpp"

namespace tallyroot::linux_platform {

// info/NAME.trashinfo holds the record of files/NAME.
inline constexpr std::string_view kInfoSuffix = ".trashinfo";

// "WHAT 'PATH': REASON", the path made readable text.
inline std::string describe(std::string_view what, const std::string& path, int err) {
  std::string out(what);
  out += " '";
  out += to_utf8_lossy(path);
  out += "': ";
  out += std::strerror(err);
  return out;
}

}  // namespace tallyroot::linux_platform
