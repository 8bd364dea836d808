/*
 * Turns a path and a deletion time into the text of a trash record, and such text back into the
 * two values. make_trashinfo encodes the path and writes the time as local time; parse_trashinfo
 * goes through the lines and hands each value to the matching decoder. The written date carries no
 * zone, so reading it under another time zone gives another instant. The functions keep no state
 * between calls.
 */
#include "platform/linux/trashinfo_linux.hpp"

#include <ctime>

namespace tallyroot::linux_platform {
namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Takes digits only, so a sign or a space fails, and `out` is left alone on failure. The callers
// pass at most four digits, which keeps `v` far from overflow.
bool parse_digits(std::string_view s, int& out) {
  if (s.empty()) return false;
  int v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  out = v;
  return true;
}

}  // namespace

std::string percent_encode(std::string_view raw) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(raw.size());
  for (char ch : raw) {
    // Unsigned, because a negative char would make `c >> 4` a negative index: byte 0xC3 has to
    // give 12 and 3, hence "%C3".
    const auto c = static_cast<unsigned char>(ch);
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                       c == '_' || c == '.' || c == '~' || c == '/';
    if (plain) {
      out += ch;
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0xf];
    }
  }
  return out;
}

std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // The size test comes first and keeps both lookups in range: "%2F" gives 2 * 16 + 15 = 47, a
    // '/', while a trailing "%4" is copied as it stands.
    if (text[i] == '%' && text.size() - i >= 3 && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
      out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string format_deletion_date(std::int64_t seconds) {
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm local {};
  localtime_r(&t, &local);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &local);
  return buf;
}

std::optional<std::int64_t> parse_deletion_date(std::string_view text) {
  // YYYY-MM-DDThh:mm:ss, possibly followed by fractions or a zone, which are ignored.
  if (text.size() < 19 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' ||
      text[16] != ':') {
    return std::nullopt;
  }
  std::tm tm {};
  int year = 0, month = 0;
  if (!parse_digits(text.substr(0, 4), year) || !parse_digits(text.substr(5, 2), month) ||
      !parse_digits(text.substr(8, 2), tm.tm_mday) || !parse_digits(text.substr(11, 2), tm.tm_hour) ||
      !parse_digits(text.substr(14, 2), tm.tm_min) || !parse_digits(text.substr(17, 2), tm.tm_sec)) {
    return std::nullopt;
  }
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  // Negative lets mktime work out whether summer time was in force on that date.
  tm.tm_isdst = -1;
  const std::time_t t = std::mktime(&tm);
  if (t == static_cast<std::time_t>(-1)) return std::nullopt;
  return static_cast<std::int64_t>(t);
}

std::string make_trashinfo(std::string_view path_field, std::int64_t deleted) {
  std::string out = "[Trash Info]\nPath=";
  out += percent_encode(path_field);
  out += "\nDeletionDate=";
  out += format_deletion_date(deleted);
  out += '\n';
  return out;
}

std::optional<TrashInfo> parse_trashinfo(std::string_view text) {
  bool in_group = false;
  std::optional<std::string> path;
  TrashInfo info;
  std::size_t pos = 0;
  // `<=` is safe since substr accepts pos == size; the last line sets pos to size + 1, which ends
  // the loop.
  while (pos <= text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!line.empty() && line.front() == '[') {
      in_group = line == "[Trash Info]";
      continue;
    }
    if (!in_group) continue;
    // The first Path wins, whereas a later valid DeletionDate replaces an earlier one.
    if (line.substr(0, 5) == "Path=" && !path) {
      path = percent_decode(line.substr(5));
    } else if (line.substr(0, 13) == "DeletionDate=") {
      // A malformed date doesn't reject the record; `deleted` keeps its value, 0 at first.
      if (auto t = parse_deletion_date(line.substr(13))) info.deleted = *t;
    }
  }
  // list_bin looks at path[0] unchecked, so an empty path must not get through.
  if (!path || path->empty()) return std::nullopt;
  info.path = std::move(*path);
  return info;
}

}  // namespace tallyroot::linux_platform
