// The mount points below a folder, from /proc/self/mountinfo. The folder is
// resolved first (links, "..", relative paths), since mountinfo names mount
// points by their resolved paths.

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <unordered_map>

#include "../mount_points.hpp"

namespace tallyroot {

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

namespace {

struct Mount {
  std::string id;
  std::string parent;
  std::string point;
};

std::vector<Mount> parse(std::string_view text) {
  std::vector<Mount> out;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    // id parent major:minor root mount-point ...
    std::string_view fields[5];
    std::size_t n = 0;
    while (n < 5 && !line.empty()) {
      const std::size_t start = line.find_first_not_of(' ');
      if (start == std::string_view::npos) break;
      line.remove_prefix(start);
      const std::size_t stop = line.find(' ');
      fields[n++] = line.substr(0, stop);
      line = stop == std::string_view::npos ? std::string_view{} : line.substr(stop);
    }
    if (n < 5 || fields[4].empty() || fields[4][0] != '/') continue;
    out.push_back({std::string(fields[0]), std::string(fields[1]), unescape_mountinfo(fields[4])});
  }
  return out;
}

// A mount is visible when it is the topmost one at its mount point and the
// mount it sits on is the one that path lookup reaches just above its mount
// point: a later mount on a folder between the two covers it. A mount stacked
// on the same point names the one it covers as its parent.
std::vector<bool> visible(const std::vector<Mount>& mounts) {
  const std::size_t n = mounts.size();
  constexpr std::size_t kTop = SIZE_MAX;
  std::unordered_map<std::string_view, std::size_t> by_id;
  for (std::size_t i = 0; i < n; ++i) by_id.emplace(mounts[i].id, i);
  const auto parent = [&](std::size_t i) {
    const auto p = by_id.find(mounts[i].parent);
    return p == by_id.end() || p->second == i ? kTop : p->second;
  };
  std::vector<bool> topmost(n, true);
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t p = parent(i);
    if (p != kTop && mounts[p].point == mounts[i].point) topmost[p] = false;
  }
  // The mount whose tree holds i's mount point: past those covered at the same point.
  const auto host = [&](std::size_t i) {
    std::size_t at = i;
    for (std::size_t steps = 0; steps <= n; ++steps) {
      at = parent(at);
      if (at == kTop || mounts[at].point != mounts[i].point) return at;
    }
    return kTop;
  };
  // Shorter mount points first, so that every ancestor is decided before.
  std::vector<std::size_t> order(n);
  for (std::size_t i = 0; i < n; ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return mounts[a].point.size() < mounts[b].point.size(); });
  std::unordered_map<std::string_view, std::size_t> shown;  // mount point -> its visible mount
  std::vector<bool> out(n, false);
  for (std::size_t i : order) {
    if (!topmost[i]) continue;
    const std::string_view point = mounts[i].point;
    std::size_t covering = kTop;
    for (std::string_view up = point; up != "/" && covering == kTop;) {
      const std::size_t cut = up.rfind('/');
      up = cut == 0 ? std::string_view("/") : up.substr(0, cut);
      const auto it = shown.find(up);
      if (it != shown.end()) covering = it->second;
    }
    const std::size_t on = host(i);
    if (on != kTop && covering != kTop && covering != on) continue;
    out[i] = true;
    shown[point] = i;
  }
  return out;
}

}  // namespace

MountPoints mount_points_below(std::string_view root, std::string_view mountinfo) {
  MountPoints points;
  const std::vector<Mount> mounts = parse(mountinfo);
  const std::vector<bool> shown = visible(mounts);
  for (std::size_t i = 0; i < mounts.size(); ++i) {
    if (!shown[i]) continue;
    std::string_view point = mounts[i].point;
    if (root == "/") {
      points.add(point.substr(1));
    } else if (point.size() > root.size() + 1 && point.substr(0, root.size()) == root && point[root.size()] == '/') {
      points.add(point.substr(root.size() + 1));
    }
  }
  return points;
}

MountPoints read_mount_points_below(const std::string& path) {
  std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
  if (!resolved) return {};
  std::ifstream in("/proc/self/mountinfo", std::ios::binary);
  if (!in) return {};
  std::ostringstream text;
  text << in.rdbuf();
  return mount_points_below(resolved.get(), text.str());
}

}  // namespace tallyroot
