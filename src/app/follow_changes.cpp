#include "app/follow_changes.hpp"

#include <utility>

#include "app/wire.hpp"

namespace tallyroot {
namespace {

void send(EventSink* sink, std::string_view event, std::string payload) {
  if (!sink) return;
  // A failure to send an event is ignored; the watch goes on.
  try {
    sink->emit(event, std::move(payload));
  } catch (...) {
  }
}

}  // namespace

void FollowChanges::set_enabled(bool on, std::shared_ptr<EventSink> sink) {
  std::lock_guard ops(ops_);
  std::unique_ptr<TreeWatch> ended;
  {
    std::lock_guard lock(mutex_);
    enabled_ = on;
    if (sink) sink_ = std::move(sink);
    if (!on) {
      ended = std::move(watch_);
      scan_id_ = 0;
    }
  }
  // The watch's thread is waited for here, outside the state's lock.
  end(std::move(ended));
}

bool FollowChanges::enabled() const {
  std::lock_guard lock(mutex_);
  return enabled_;
}

std::uint64_t FollowChanges::following() const {
  std::lock_guard lock(mutex_);
  return scan_id_;
}

std::size_t FollowChanges::watched() const {
  std::lock_guard lock(mutex_);
  return watch_ ? watch_->watched() : 0;
}

bool FollowChanges::placed() const {
  std::lock_guard lock(mutex_);
  return watch_ && watch_->placed();
}

void FollowChanges::set_refresh(Refresh refresh, Stop stop) {
  std::lock_guard lock(mutex_);
  refresh_ = std::move(refresh);
  stop_ = std::move(stop);
}

void FollowChanges::advanced(std::uint64_t from, std::uint64_t to) {
  std::lock_guard lock(mutex_);
  if (shown_id_ == from) shown_id_ = to;
  if (scan_id_ == from) scan_id_ = to;
}

void FollowChanges::end(std::unique_ptr<TreeWatch> ended) {
  if (!ended) return;
  Stop stop;
  {
    std::lock_guard lock(mutex_);
    stop = stop_;
  }
  if (stop) stop();
  ended.reset();
}

void FollowChanges::set_watch_options(CoalescerTiming timing, std::uint64_t max_watches) {
  std::lock_guard lock(mutex_);
  timing_ = timing;
  max_watches_ = max_watches;
}

void FollowChanges::shown(std::string root, std::uint64_t scan_id, std::shared_ptr<const Exclusions> exclusions) {
  {
    std::lock_guard ops(ops_);
    std::lock_guard lock(mutex_);
    root_ = std::move(root);
    shown_id_ = scan_id;
    exclusions_ = std::move(exclusions);
  }
  resume(scan_id);
}

bool FollowChanges::resume(std::uint64_t scan_id, std::string& why) {
  std::lock_guard ops(ops_);
  TreeWatchOptions options;
  std::shared_ptr<EventSink> sink;
  Refresh refresh;
  std::unique_ptr<TreeWatch> ended;
  {
    std::lock_guard lock(mutex_);
    if (!enabled_) {
      why = "following is off";
      return false;
    }
    if (shown_id_ == 0 || shown_id_ != scan_id) {
      why = "no scan of the disk is shown";
      return false;
    }
    if (watch_ && scan_id_ == scan_id) return true;
    ended = std::move(watch_);
    scan_id_ = 0;
    options.root = root_;
    options.exclusions = exclusions_;
    options.timing = timing_;
    options.max_watches = max_watches_;
    sink = sink_;
    refresh = refresh_;
  }
  // The previous watch ends here, outside the state's lock and before the
  // next starts, so that the two never report together.
  end(std::move(ended));
  // The watch's events name the tree followed when they leave: a refresh
  // makes a new one (advanced), and the same watch goes on for it. The watch
  // is ended before this object goes, so `this` outlives its thread.
  options.on_changed = [this, sink, refresh, scan_id](std::vector<std::string> folders) {
    // Before the watch is in place, the tree it was started for.
    std::uint64_t now = following();
    if (now == 0) now = scan_id;
    std::string payload = "{\"scanId\":";
    write_uint(payload, now);
    payload += ",\"paths\":";
    write_array(payload, folders, [](std::string& out, const std::string& folder) { write_string(out, folder); });
    payload += '}';
    send(sink.get(), "folders-changed", std::move(payload));
    if (refresh) refresh(now, folders);
  };
  options.on_limit = [this, sink, scan_id](std::uint64_t limit) {
    const std::uint64_t now = following();
    std::string payload = "{\"scanId\":";
    write_uint(payload, now != 0 ? now : scan_id);
    payload += ",\"limit\":";
    write_uint(payload, limit);
    payload += '}';
    send(sink.get(), "follow-limit", std::move(payload));
  };
  std::unique_ptr<TreeWatch> watch = start_tree_watch(std::move(options), why);
  if (!watch) return false;
  std::lock_guard lock(mutex_);
  watch_ = std::move(watch);
  // A refresh may have made a newer tree of the same scan meanwhile.
  scan_id_ = shown_id_;
  return true;
}

void FollowChanges::forget() {
  std::lock_guard ops(ops_);
  std::unique_ptr<TreeWatch> ended;
  {
    std::lock_guard lock(mutex_);
    ended = std::move(watch_);
    scan_id_ = 0;
    shown_id_ = 0;
    root_.clear();
    exclusions_.reset();
  }
  end(std::move(ended));
}

}  // namespace tallyroot
