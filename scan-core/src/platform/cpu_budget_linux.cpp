// The processors of the affinity mask, and the quota of the control group.

#include <sched.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <optional>
#include <thread>
#include <vector>

#include "cpu_budget.hpp"
#include "cpu_budget_linux.hpp"

namespace tallyroot {
namespace {

std::optional<std::uint64_t> parse_number(std::string_view text) {
  if (text.empty() || text.size() > 18) return std::nullopt;
  std::uint64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return v;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\n')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n')) s.remove_suffix(1);
  return s;
}

// The first line of a small file; nothing when it cannot be read.
std::optional<std::string> first_line(const std::string& path) {
  std::ifstream in(path);
  if (!in) return std::nullopt;
  std::string line;
  if (!std::getline(in, line) && line.empty()) return std::nullopt;
  if (line.size() > 256) return std::nullopt;
  return line;
}

unsigned v2_quota(const std::string& dir) {
  const std::optional<std::string> line = first_line(dir + "/cpu.max");
  if (!line) return 0;
  const std::string_view text = trim(*line);
  const std::size_t space = text.find(' ');
  if (space == std::string_view::npos) return 0;
  return quota_processors(text.substr(0, space), trim(text.substr(space + 1)));
}

unsigned v1_quota(const std::string& dir) {
  const std::optional<std::string> quota = first_line(dir + "/cpu.cfs_quota_us");
  if (!quota) return 0;
  const std::optional<std::string> period = first_line(dir + "/cpu.cfs_period_us");
  if (!period) return 0;
  return quota_processors(trim(*quota), trim(*period));
}

unsigned lower(unsigned a, unsigned b) {
  if (a == 0) return b;
  if (b == 0) return a;
  return std::min(a, b);
}

// The lowest quota of `top` + `path` and each folder above it up to `top`.
// A path that leaves its hierarchy (a cgroup namespace shows the groups
// outside it with "..") or is not absolute has only `top` looked at.
template <typename Quota>
unsigned lowest_on_the_way_up(const std::string& top, std::string_view path, Quota quota) {
  unsigned least = quota(top);
  if (path.empty() || path.front() != '/') return least;
  std::vector<std::string_view> parts;
  for (std::size_t at = 1; at <= path.size();) {
    std::size_t slash = path.find('/', at);
    if (slash == std::string_view::npos) slash = path.size();
    const std::string_view part = path.substr(at, slash - at);
    if (part == "..") return least;
    if (!part.empty() && part != ".") parts.push_back(part);
    at = slash + 1;
  }
  std::string dir = top;
  for (std::string_view part : parts) {
    dir += '/';
    dir += part;
    least = lower(least, quota(dir));
  }
  return least;
}

bool lists_cpu(std::string_view controllers) {
  while (!controllers.empty()) {
    const std::size_t comma = controllers.find(',');
    if (controllers.substr(0, comma) == "cpu") return true;
    if (comma == std::string_view::npos) break;
    controllers.remove_prefix(comma + 1);
  }
  return false;
}

// The processors of the calling thread's affinity mask (all threads of a
// process under taskset share it); 0 when it cannot be read. A machine with
// more processors than the default mask holds needs a larger one.
unsigned affinity_processors() {
  for (int count = CPU_SETSIZE; count <= (1 << 20); count *= 2) {
    cpu_set_t* set = CPU_ALLOC(count);
    if (set == nullptr) return 0;
    const std::size_t bytes = CPU_ALLOC_SIZE(count);
    CPU_ZERO_S(bytes, set);
    if (::sched_getaffinity(0, bytes, set) == 0) {
      const int n = CPU_COUNT_S(bytes, set);
      CPU_FREE(set);
      return static_cast<unsigned>(n);
    }
    const int error = errno;
    CPU_FREE(set);
    if (error != EINVAL) return 0;
  }
  return 0;
}

}  // namespace

unsigned quota_processors(std::string_view quota, std::string_view period) noexcept {
  const std::optional<std::uint64_t> q = parse_number(quota);
  const std::optional<std::uint64_t> p = parse_number(period);
  // "max" and v1's -1 are no number and so no quota, like every other text.
  if (!q || !p || *q == 0 || *p == 0) return 0;
  const std::uint64_t n = (*q + *p - 1) / *p;
  return static_cast<unsigned>(std::min<std::uint64_t>(n, 1u << 20));
}

unsigned cgroup_processors(std::string_view proc_cgroup, const std::string& root) {
  unsigned least = 0;
  while (!proc_cgroup.empty()) {
    std::size_t end = proc_cgroup.find('\n');
    if (end == std::string_view::npos) end = proc_cgroup.size();
    const std::string_view line = proc_cgroup.substr(0, end);
    proc_cgroup.remove_prefix(std::min(end + 1, proc_cgroup.size()));
    // hierarchy-id:controllers:path
    const std::size_t first = line.find(':');
    const std::size_t second = first == std::string_view::npos ? first : line.find(':', first + 1);
    if (second == std::string_view::npos) continue;
    const std::string_view id = line.substr(0, first);
    const std::string_view controllers = line.substr(first + 1, second - first - 1);
    const std::string_view path = line.substr(second + 1);
    if (id == "0" && controllers.empty()) {
      least = lower(least, lowest_on_the_way_up(root, path, v2_quota));
    } else if (lists_cpu(controllers)) {
      // The cpu controller's hierarchy is mounted under its list of
      // controllers ("cpu,cpuacct"), usually with a link named "cpu".
      unsigned v1 = lowest_on_the_way_up(root + "/" + std::string(controllers), path, v1_quota);
      if (v1 == 0 && controllers != "cpu") v1 = lowest_on_the_way_up(root + "/cpu", path, v1_quota);
      least = lower(least, v1);
    }
  }
  return least;
}

unsigned cpu_budget() noexcept {
  try {
    unsigned n = affinity_processors();
    if (n == 0) n = std::thread::hardware_concurrency();
    if (n == 0) return 0;
    std::string groups;
    {
      std::ifstream in("/proc/self/cgroup");
      std::string line;
      while (groups.size() < 65536 && std::getline(in, line)) groups += line + '\n';
    }
    return lower(n, cgroup_processors(groups, "/sys/fs/cgroup"));
  } catch (...) {
    return std::thread::hardware_concurrency();
  }
}

}  // namespace tallyroot
