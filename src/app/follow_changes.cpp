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
  // The watch's thread is joined here, after the lock.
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

void FollowChanges::set_refresh(Refresh refresh) {
  std::lock_guard lock(mutex_);
  refresh_ = std::move(refresh);
}

void FollowChanges::set_watch_options(CoalescerTiming timing, std::uint64_t max_watches) {
  std::lock_guard lock(mutex_);
  timing_ = timing;
  max_watches_ = max_watches;
}

bool FollowChanges::follow(const std::string& root, std::uint64_t scan_id, std::string& why) {
  std::unique_ptr<TreeWatch> ended;
  std::lock_guard lock(mutex_);
  if (!enabled_) {
    why = "following is off";
    return false;
  }
  if (watch_ && scan_id_ == scan_id) return true;
  ended = std::move(watch_);
  scan_id_ = 0;
  TreeWatchOptions options;
  options.root = root;
  options.timing = timing_;
  options.max_watches = max_watches_;
  std::shared_ptr<EventSink> sink = sink_;
  Refresh refresh = refresh_;
  options.on_changed = [sink, refresh, scan_id](std::vector<std::string> folders) {
    if (refresh) refresh(scan_id, folders);
    std::string payload = "{\"scanId\":";
    write_uint(payload, scan_id);
    payload += ",\"paths\":";
    write_array(payload, folders, [](std::string& out, const std::string& folder) { write_string(out, folder); });
    payload += '}';
    send(sink.get(), "folders-changed", std::move(payload));
  };
  options.on_limit = [sink, scan_id](std::uint64_t limit) {
    std::string payload = "{\"scanId\":";
    write_uint(payload, scan_id);
    payload += ",\"limit\":";
    write_uint(payload, limit);
    payload += '}';
    send(sink.get(), "follow-limit", std::move(payload));
  };
  // The previous watch ends first, so that the two never report together;
  // its thread never takes this lock.
  ended.reset();
  watch_ = start_tree_watch(std::move(options), why);
  if (!watch_) return false;
  scan_id_ = scan_id;
  return true;
}

void FollowChanges::stop() {
  std::unique_ptr<TreeWatch> ended;
  std::lock_guard lock(mutex_);
  ended = std::move(watch_);
  scan_id_ = 0;
}

}  // namespace tallyroot
