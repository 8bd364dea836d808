#include "ages.hpp"

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/parallel_reduce.h>

#include "filter.hpp"
#include "largest_index.hpp"
#include "saturating.hpp"
#include "task_handoff.hpp"

namespace tallyroot {
namespace {

constexpr std::int64_t kDay = 86400;

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) noexcept {
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

struct Civil {
  std::int64_t year;
  unsigned month, day;
};

Civil civil_from_days(std::int64_t z) noexcept {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  return {static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2), m, d};
}

bool leap(std::int64_t y) noexcept { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

std::int64_t years_before(const Civil& c, std::int64_t time_of_day, std::int64_t n) noexcept {
  const std::int64_t y = c.year - n;
  const unsigned d = c.month == 2 && c.day == 29 && !leap(y) ? 28 : c.day;
  return days_from_civil(y, c.month, d) * kDay + time_of_day;
}

std::size_t band_of(const std::array<std::int64_t, kAgeBands - 1>& bounds, std::int64_t t) noexcept {
  std::size_t b = 0;
  while (b < bounds.size() && t < bounds[b]) ++b;
  return b;
}

}  // namespace

std::array<std::int64_t, kAgeBands - 1> age_bounds(std::int64_t now) noexcept {
  const std::int64_t days = now >= 0 ? now / kDay : (now - kDay + 1) / kDay;
  const std::int64_t time_of_day = now - days * kDay;
  const Civil c = civil_from_days(days);
  return {days_from_civil(c.year, c.month, 1) * kDay, days_from_civil(c.year, 1, 1) * kDay,
          years_before(c, time_of_day, 2), years_before(c, time_of_day, 5)};
}

namespace {

using Bands = std::array<AgeBand, kAgeBands>;

// Subtrees below this many nodes are counted in one go.
constexpr NodeId kChunk = 1u << 15;

struct BandCount {
  const Tree& tree;
  const FilterState* filter;
  const std::array<std::int64_t, kAgeBands - 1>& bounds;

  // A removed folder's subtree, and under a filter one without a match, counts nothing.
  bool skipped(const Node& n) const noexcept {
    return n.is_removed() || (filter && n.is_folder() && filter->folders[n.folder].files == 0);
  }

  // Where counting from `at` starts: past the subtree of the highest folder
  // between `top` and `at` that is skipped, if any.
  NodeId first_counted(NodeId top, NodeId at) const noexcept {
    NodeId resume = at;
    for (NodeId p = tree.node(at).parent; p != kNoNode && p != top && p > top; p = tree.node(p).parent)
      if (skipped(tree.node(p))) resume = subtree_end(tree, p);
    return resume;
  }

  // The files of the ids [from, to) that are not below a skipped folder
  // starting before `from`; the subtree [top, ...) holds them all.
  void add(NodeId top, NodeId from, NodeId to, Bands& out) const noexcept {
    for (NodeId at = from == top ? from : first_counted(top, from); at < to;) {
      const Node& n = tree.node(at);
      if (skipped(n)) {
        at = subtree_end(tree, at);
        continue;
      }
      if (!n.is_folder() && (!filter || (filter->marks[at] & kFileMatches))) {
        AgeBand& band = out[band_of(bounds, n.modified)];
        band.bytes = saturating_add(band.bytes, n.size);
        band.files += 1;
      }
      ++at;
    }
  }
};

}  // namespace

std::optional<std::array<AgeBand, kAgeBands>> age_bands(const Tree& tree, NodeId id, std::int64_t now) {
  if (!tree.valid(id) || tree.node(id).is_removed()) return std::nullopt;
  const auto bounds = age_bounds(now);
  const BandCount count{tree, tree.filter(), bounds};
  // The subtree is the id range [id, end) in pre-order; a big one is counted
  // in parallel pieces of it, each first skipping what a skipped folder above
  // its start holds.
  const NodeId end = subtree_end(tree, id);
  Bands out{};
  if (end - id <= 2 * kChunk) {
    count.add(id, id, end, out);
    return out;
  }
  TaskHandoff handoff;
  out = tbb::parallel_reduce(
      tbb::blocked_range<NodeId>(id, end, kChunk), Bands{},
      [&](const tbb::blocked_range<NodeId>& r, Bands part) {
        count.add(id, r.begin(), r.end(), part);
        handoff.task_done();
        return part;
      },
      [&](Bands a, const Bands& b) {
        handoff.after_wait();
        for (std::size_t i = 0; i < kAgeBands; ++i) {
          a[i].bytes = saturating_add(a[i].bytes, b[i].bytes);
          a[i].files += b[i].files;
        }
        handoff.task_done();
        return a;
      });
  handoff.after_wait();
  return out;
}

}  // namespace tallyroot
