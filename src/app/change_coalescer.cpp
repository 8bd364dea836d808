/*
 * Keeps the folders that wait for a refresh in a map keyed by path, and hands them over in
 * batches. changed() and overflowed() both enter a folder through wait_for(), which with covered()
 * keeps any waiting folder from lying below another. release() moves due folders to the sink and
 * notes the time in released_, which earliest_for() reads to space out the next release of the
 * same folder.
 */
#include "app/change_coalescer.hpp"

#include <algorithm>
#include <utility>

namespace tallyroot {
namespace {

#ifdef _WIN32
constexpr std::string_view kSeparators = "/\\";
#else
constexpr std::string_view kSeparators = "/";
#endif

bool is_separator(char c) { return kSeparators.find(c) != std::string_view::npos; }

}  // namespace

bool path_within(std::string_view folder, std::string_view ancestor) {
  if (!folder.starts_with(ancestor)) return false;
  if (folder.size() == ancestor.size()) return true;
  // A shared prefix is not enough: /data/ab starts with /data/a, but the character after the
  // prefix is b, not a separator. An ancestor such as / already ends in one.
  return (!ancestor.empty() && is_separator(ancestor.back())) || is_separator(folder[ancestor.size()]);
}

ChangeCoalescer::ChangeCoalescer(std::string root, CoalescerTiming timing, Sink sink)
    : root_(std::move(root)), timing_(timing), sink_(std::move(sink)) {}

void ChangeCoalescer::changed(std::string_view folder, Clock::time_point now) {
  if (!path_within(folder, root_) || covered(folder)) return;
  wait_for(std::string(folder), now);
}

void ChangeCoalescer::overflowed(Clock::time_point now) {
  if (pending_.find(root_) != pending_.end()) return;
  wait_for(root_, now);
}

bool ChangeCoalescer::covered(std::string_view folder) const {
  std::string_view at = folder;
  for (;;) {
    if (pending_.find(at) != pending_.end()) return true;
    if (at.size() <= root_.size()) return false;
    const std::size_t cut = at.find_last_of(kSeparators);
    if (cut == std::string_view::npos) return false;
    // A root that ends in its separator would be cut too short: for root / and folder /a the cut
    // is at 0, so the root itself is looked up next.
    at = cut < root_.size() ? std::string_view(root_) : at.substr(0, cut);
  }
}

ChangeCoalescer::Clock::time_point ChangeCoalescer::earliest_for(const std::string& folder,
                                                                 Clock::time_point now) const {
  const auto last = released_.find(folder);
  if (last == released_.end()) return now;
  return last->second + timing_.interval;
}

void ChangeCoalescer::wait_for(std::string folder, Clock::time_point now) {
  Clock::time_point due = now + timing_.quiet;
  // Waiting descendants are taken over, and do not wait longer for it. Every
  // key below `folder` starts with it, so they lie in one run of the map.
  for (auto it = pending_.lower_bound(folder); it != pending_.end() && it->first.starts_with(folder);) {
    if (path_within(it->first, folder)) {
      due = std::min(due, it->second.due);
      it = pending_.erase(it);
    } else {
      // A sibling such as /a-b sorts between /a and /a/x, so it is stepped over; stopping here
      // would miss the descendants after it.
      ++it;
    }
  }
  const Clock::time_point not_before = earliest_for(folder, now);
  // Applied after the takeover, as a descendant's earlier due time must not break this folder's
  // interval. With the default timing, a folder released at 0 ms and changed at 100 ms is due at
  // 500, not 300.
  due = std::max(due, not_before);
  pending_.emplace(std::move(folder), Pending{due, not_before});
}

std::optional<ChangeCoalescer::Clock::time_point> ChangeCoalescer::next_due() const {
  std::optional<Clock::time_point> first;
  for (const auto& [folder, pending] : pending_) {
    if (!first || pending.due < *first) first = pending.due;
  }
  return first;
}

void ChangeCoalescer::release(Clock::time_point now) {
  for (auto it = released_.begin(); it != released_.end();) {
    it = it->second + timing_.interval <= now ? released_.erase(it) : std::next(it);
  }
  bool any_due = false;
  for (const auto& [folder, pending] : pending_) any_due = any_due || pending.due <= now;
  if (!any_due) return;
  // Folders about to be due go along, so that one burst over several folders
  // is one batch.
  const Clock::time_point soon = now + timing_.quiet / 2;
  std::vector<std::string> batch;
  for (auto it = pending_.begin(); it != pending_.end();) {
    // With a quiet delay of 200 ms, a folder due 80 ms from now goes along and one due in 150 ms
    // waits.
    if (it->second.due <= now || (it->second.due <= soon && it->second.not_before <= now)) {
      released_[it->first] = now;
      batch.push_back(it->first);
      it = pending_.erase(it);
    } else {
      ++it;
    }
  }
  if (!batch.empty()) sink_(std::move(batch));
}

}  // namespace tallyroot
