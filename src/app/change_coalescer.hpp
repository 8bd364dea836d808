#pragma once
// Turns a stream of "this folder changed" notes into few batches of folders
// to refresh. A folder is released a short quiet delay after its first
// change, and then at most once per interval while it keeps changing, so
// that a folder written to all the time costs a few refreshes a second. A
// folder whose ancestor is already waiting is covered by it; an ancestor
// that comes to wait takes over its waiting descendants. An overflow of the
// change notes means "refresh the whole root".
//
// The coalescer has no clock or thread of its own: its owner passes the time
// to every call, asks next_due() when to come back, and calls release() then.
// It is not thread-safe.

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tallyroot {

struct CoalescerTiming {
  // From a folder's first change to its release.
  std::chrono::milliseconds quiet{200};
  // Between two releases of the same folder.
  std::chrono::milliseconds interval{500};
};

class ChangeCoalescer {
 public:
  using Clock = std::chrono::steady_clock;
  using Sink = std::function<void(std::vector<std::string> folders)>;

  // `root` is the followed folder; every folder noted must be it or below it
  // (others are ignored). Paths are raw bytes joined with "/" (also "\" on
  // Windows).
  ChangeCoalescer(std::string root, CoalescerTiming timing, Sink sink);

  // Notes a change inside `folder` at `now`.
  void changed(std::string_view folder, Clock::time_point now);
  // Some change notes were lost: the whole root is to be refreshed.
  void overflowed(Clock::time_point now);

  // When release() has something to hand out; empty while nothing waits.
  std::optional<Clock::time_point> next_due() const;
  // Hands every folder due at `now` to the sink, in one batch ordered by
  // path, together with those whose quiet delay ends within half of it
  // (never one held back by its interval); calls it not at all when none is
  // due.
  void release(Clock::time_point now);

  std::size_t waiting() const { return pending_.size(); }

 private:
  struct Pending {
    Clock::time_point due;
    Clock::time_point not_before;  // one interval after the folder's last release
  };
  void wait_for(std::string folder, Clock::time_point now);
  bool covered(std::string_view folder) const;
  Clock::time_point earliest_for(const std::string& folder, Clock::time_point now) const;

  std::string root_;
  CoalescerTiming timing_;
  Sink sink_;
  std::map<std::string, Pending, std::less<>> pending_;
  // When each folder was last released; kept for one interval.
  std::map<std::string, Clock::time_point, std::less<>> released_;
};

// True when `folder` is `ancestor` or lies below it.
bool path_within(std::string_view folder, std::string_view ancestor);

}  // namespace tallyroot
