/*
 * Formats each event once and copies the text into every open subscription's queue, from which
 * next() takes it in order. The hub's mutex_ guards the set of subscribers and the wake callback,
 * each subscription's own mutex guards its queue; where both are needed, the hub's is taken first.
 * A closed subscription stays in the set until unsubscribe().
 */
#include "host/event_hub.hpp"

namespace tallyroot::host {

std::string EventHub::format(std::string_view event, std::string_view data) {
  std::string out = "event: ";
  out += event;
  out += '\n';
  size_t start = 0;
  // "a\nb" gives "data: a" and "data: b"; an empty payload still gives one empty data line.
  while (true) {
    size_t end = data.find('\n', start);
    out += "data: ";
    out += data.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    out += '\n';
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  out += '\n';
  return out;
}

void EventHub::emit(std::string_view event, std::string payload_json) {
  std::string text = format(event, payload_json);
  std::lock_guard lock(mutex_);
  for (const auto& s : subscribers_) {
    std::lock_guard sl(s->mutex_);
    if (s->closed_) continue;
    if (s->queue_.size() >= kMaxQueued) {
      s->closed_ = true;
      s->queue_.clear();
    } else {
      s->queue_.push_back(text);
    }
    s->wake_.notify_all();
  }
  // Runs with mutex_ held, so once set_wake() returns, the previous callback is no longer running.
  if (on_wake_) on_wake_();
}

std::shared_ptr<EventHub::Subscription> EventHub::subscribe() {
  auto s = std::make_shared<Subscription>();
  std::lock_guard lock(mutex_);
  // A subscription made after close() starts out closed, so its reader does not wait for events.
  if (closed_) s->closed_ = true;
  subscribers_.insert(s);
  return s;
}

void EventHub::unsubscribe(const std::shared_ptr<Subscription>& s) {
  std::lock_guard lock(mutex_);
  subscribers_.erase(s);
}

void EventHub::close() {
  std::lock_guard lock(mutex_);
  closed_ = true;
  for (const auto& s : subscribers_) {
    std::lock_guard sl(s->mutex_);
    s->closed_ = true;
    s->wake_.notify_all();
  }
  if (on_wake_) on_wake_();
}

std::size_t EventHub::subscribers() {
  std::lock_guard lock(mutex_);
  return subscribers_.size();
}

void EventHub::set_wake(std::function<void()> wake) {
  std::lock_guard lock(mutex_);
  on_wake_ = std::move(wake);
}

std::optional<std::string> EventHub::Subscription::next(std::chrono::milliseconds wait) {
  std::unique_lock lock(mutex_);
  wake_.wait_for(lock, wait, [&] { return closed_ || !queue_.empty(); });
  // Closing wins over queued events: what is left in the queue is not given out.
  if (closed_ || queue_.empty()) return std::nullopt;
  std::string text = std::move(queue_.front());
  queue_.pop_front();
  return text;
}

bool EventHub::Subscription::closed() const {
  std::lock_guard lock(mutex_);
  return closed_;
}

}  // namespace tallyroot::host
