// Reading /proc/self/mountinfo into entries, and deciding which mounts path
// lookup reaches.

#include <algorithm>
#include <climits>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <unordered_map>

#include "mountinfo_linux.hpp"

namespace tallyroot {
namespace {

// The kernel writes one space between fields and escapes every space, tab,
// newline and backslash inside one, so a single space always ends a field.
std::vector<std::string_view> split_fields(std::string_view line) {
  std::vector<std::string_view> out;
  while (true) {
    const std::size_t space = line.find(' ');
    out.push_back(line.substr(0, space));
    if (space == std::string_view::npos) return out;
    line.remove_prefix(space + 1);
  }
}

bool is_number(std::string_view s) {
  return !s.empty() && s.size() <= 10 && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool parse_device(std::string_view field, unsigned& major, unsigned& minor) {
  const std::size_t colon = field.find(':');
  if (colon == std::string_view::npos) return false;
  const std::string_view a = field.substr(0, colon), b = field.substr(colon + 1);
  if (!is_number(a) || !is_number(b) || a.size() > 9 || b.size() > 9) return false;
  major = static_cast<unsigned>(std::stoul(std::string(a)));
  minor = static_cast<unsigned>(std::stoul(std::string(b)));
  return true;
}

// id parent major:minor root mount-point options [optional...] - type source [super-options]
bool parse_line(std::string_view line, MountEntry& m) {
  const std::vector<std::string_view> f = split_fields(line);
  if (f.size() < 9) return false;
  for (std::size_t i = 0; i < 6; ++i) {
    if (f[i].empty()) return false;
  }
  if (!is_number(f[0]) || !is_number(f[1]) || !parse_device(f[2], m.major, m.minor)) return false;
  std::size_t dash = 6;
  while (dash < f.size() && f[dash] != "-") ++dash;
  if (dash + 2 >= f.size() || f[dash + 1].empty()) return false;
  m.id = f[0];
  m.parent = f[1];
  m.root = unescape_mountinfo(f[3]);
  m.mount_point = unescape_mountinfo(f[4]);
  if (m.mount_point.empty() || m.mount_point[0] != '/') return false;
  m.fs_type = unescape_mountinfo(f[dash + 1]);
  m.source = unescape_mountinfo(f[dash + 2]);
  if (dash + 3 < f.size()) m.super_options = unescape_mountinfo(f[dash + 3]);
  return true;
}

// A mount is visible when nothing covers it at its mount point (a mount
// stacked there names it as its parent; of two mounts on one point with the
// same parent, the later one is on top) and the mount that path lookup
// reaches at the nearest folder above its mount point is the one it sits on:
// a later mount on a folder between the two covers it.
void mark_visible(std::vector<MountEntry>& mounts) {
  const std::size_t n = mounts.size();
  constexpr std::size_t kNone = SIZE_MAX;
  std::unordered_map<std::string_view, std::size_t> by_id;
  for (std::size_t i = 0; i < n; ++i) by_id.emplace(mounts[i].id, i);
  std::vector<std::size_t> parent(n, kNone);
  for (std::size_t i = 0; i < n; ++i) {
    const auto p = by_id.find(mounts[i].parent);
    if (p != by_id.end() && p->second != i) parent[i] = p->second;
  }
  std::vector<bool> covered(n, false);
  std::unordered_map<std::string, std::size_t> last_on_point;  // parent and mount point -> the latest mount
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t p = parent[i];
    if (p != kNone && mounts[p].mount_point == mounts[i].mount_point) covered[p] = true;
    const std::string key = std::to_string(p) + ' ' + mounts[i].mount_point;
    const auto [it, fresh] = last_on_point.try_emplace(key, i);
    if (!fresh) {
      covered[it->second] = true;
      it->second = i;
    }
  }
  // The mount whose tree holds i's mount point: past those stacked at the same point.
  const auto host = [&](std::size_t i) {
    std::size_t at = i;
    for (std::size_t steps = 0; steps <= n; ++steps) {
      at = parent[at];
      if (at == kNone || mounts[at].mount_point != mounts[i].mount_point) return at;
    }
    return kNone;
  };
  // Shorter mount points first, so that every folder above is decided before.
  std::vector<std::size_t> order(n);
  for (std::size_t i = 0; i < n; ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return mounts[a].mount_point.size() < mounts[b].mount_point.size();
  });
  std::unordered_map<std::string_view, std::size_t> shown;  // mount point -> its visible mount
  for (std::size_t i : order) {
    if (covered[i]) continue;
    const std::string_view point = mounts[i].mount_point;
    std::size_t above = kNone;
    for (std::string_view up = point; up != "/" && above == kNone;) {
      const std::size_t cut = up.rfind('/');
      up = cut == 0 ? std::string_view("/") : up.substr(0, cut);
      const auto it = shown.find(up);
      if (it != shown.end()) above = it->second;
    }
    const std::size_t on = host(i);
    if (on != kNone && above != kNone && above != on) continue;
    mounts[i].visible = true;
    shown[point] = i;
  }
}

}  // namespace

std::string unescape_mountinfo(std::string_view field) {
  const auto octal = [](char c) { return c >= '0' && c <= '7'; };
  std::string out;
  out.reserve(field.size());
  for (std::size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && field.size() - i >= 4 && octal(field[i + 1]) && octal(field[i + 2]) &&
        octal(field[i + 3])) {
      const int v = (field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0');
      if (v < 256) {
        out += static_cast<char>(v);
        i += 3;
        continue;
      }
    }
    out += field[i];
  }
  return out;
}

std::vector<MountEntry> parse_mountinfo(std::string_view text) {
  std::vector<MountEntry> out;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    MountEntry m;
    if (parse_line(line, m)) out.push_back(std::move(m));
  }
  mark_visible(out);
  return out;
}

std::vector<MountEntry> read_mounts() {
  std::ifstream in("/proc/self/mountinfo", std::ios::binary);
  if (!in) return {};
  std::ostringstream text;
  text << in.rdbuf();
  return parse_mountinfo(text.str());
}

}  // namespace tallyroot
