#pragma once
// The .trashinfo files of the freedesktop.org Trash.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tallyroot::linux_platform {

// Percent-encodes every byte except letters, digits, "-_.~" and "/".
std::string percent_encode(std::string_view raw);
// Decodes %XX; a malformed escape is kept as it is.
std::string percent_decode(std::string_view text);

// Local time as YYYY-MM-DDThh:mm:ss.
std::string format_deletion_date(std::int64_t seconds);
// The reverse, read as local time; nothing when malformed.
std::optional<std::int64_t> parse_deletion_date(std::string_view text);

std::string make_trashinfo(std::string_view path_field, std::int64_t deleted);

struct TrashInfo {
  std::string path;  // decoded, possibly relative
  std::int64_t deleted = 0;
};
// Reads the [Trash Info] group; nothing when there is no Path key.
std::optional<TrashInfo> parse_trashinfo(std::string_view text);

}  // namespace tallyroot::linux_platform
