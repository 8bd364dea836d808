#pragma once
// The "follow changes" setting and the one watch it keeps: while it is on and
// a scan of the disk is shown, the scanned folder is watched (tree_watch.hpp)
// and the folders that changed go to the page as "folders-changed"
// {"scanId","paths"}; the watch limit, when reached, is told once as
// "follow-limit" {"scanId","limit"}. A new scan, a saved scan opened, or the
// setting turned off ends the watch; so does the end of the program.
// Turned on again while the same scan is shown, it follows that scan again.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/event_sink.hpp"
#include "app/tree_watch.hpp"

namespace tallyroot {

class FollowChanges {
 public:
  // Where the changed folders of a followed tree go besides the page: the
  // folder refresh. Called on the watch's thread, after the page was told,
  // with the scanId of the followed tree at that time.
  using Refresh = std::function<void(std::uint64_t scan_id, const std::vector<std::string>& folders)>;
  // Stops a refresh of the watch's that is running now, before a watch ends
  // (its thread is then waited for). Called with no lock of this held.
  using Stop = std::function<void()>;

  FollowChanges() = default;
  FollowChanges(const FollowChanges&) = delete;
  FollowChanges& operator=(const FollowChanges&) = delete;
  ~FollowChanges() { forget(); }

  // Turns the setting on or off; `sink` receives the events from then on.
  // Off ends the watch at once.
  void set_enabled(bool on, std::shared_ptr<EventSink> sink);
  bool enabled() const;

  // A scan of the folder `root` (with the scan's exclusion rules) finished
  // as the tree `scan_id`: it is followed now if the setting is on, and
  // later when it is turned on.
  void shown(std::string root, std::uint64_t scan_id, std::shared_ptr<const Exclusions> exclusions);
  // Follows the shown scan if it is the tree `scan_id` and the setting is
  // on; the same tree again keeps its watch. Answers whether a watch runs;
  // `why` tells when it could not start.
  bool resume(std::uint64_t scan_id, std::string& why);
  bool resume(std::uint64_t scan_id) {
    std::string why;
    return resume(scan_id, why);
  }
  // Ends the watch, if any, and forgets the shown scan: another tree is on
  // its way. The setting stays as it is.
  void forget();

  // The scanId of the tree followed now, 0 for none.
  std::uint64_t following() const;
  // Folders watched now, and whether the first watches are all placed.
  std::size_t watched() const;
  bool placed() const;

  void set_refresh(Refresh refresh, Stop stop = {});
  // The tree `from` was refreshed into the tree `to`: if it is the one shown
  // or followed, the same watch goes on for `to`, and its events say so.
  void advanced(std::uint64_t from, std::uint64_t to);
  // For tests: the timing and limit the next watch starts with.
  void set_watch_options(CoalescerTiming timing, std::uint64_t max_watches = 0);

 private:
  // Turning on and off, following and stopping take turns under ops_, which
  // is held while an ended watch's thread is waited for; the state below is
  // guarded by mutex_, which a watch's thread may take (to ask what is
  // followed) and which is never held while waiting for one.
  std::mutex ops_;
  mutable std::mutex mutex_;
  bool enabled_ = false;
  std::shared_ptr<EventSink> sink_;
  Refresh refresh_;
  Stop stop_;
  CoalescerTiming timing_;
  std::uint64_t max_watches_ = 0;
  // The shown scan of the disk, if any.
  std::string root_;
  std::uint64_t shown_id_ = 0;
  std::shared_ptr<const Exclusions> exclusions_;
  std::unique_ptr<TreeWatch> watch_;
  std::uint64_t scan_id_ = 0;  // of the tree watch_ follows

  // Ends `ended` (waiting for its thread) after stopping its refresh; with
  // ops_ held and mutex_ not.
  void end(std::unique_ptr<TreeWatch> ended);
};

}  // namespace tallyroot
