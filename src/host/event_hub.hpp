#pragma once
// The browser mode's event channel: every scan event goes to every open
// event stream. Scan threads emit; the thread that writes the streams takes.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "app/event_sink.hpp"

namespace tallyroot::host {

class EventHub : public EventSink {
 public:
  class Subscription {
   public:
    // The next event as Server-Sent Events text; nullopt when `wait` passes
    // with nothing to send, or when the hub is closed (then closed() is true).
    std::optional<std::string> next(std::chrono::milliseconds wait);
    bool closed() const;

   private:
    friend class EventHub;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::string> queue_;
    bool closed_ = false;
  };

  // A stream whose queue holds more than this has stopped reading; it is cut off.
  static constexpr std::size_t kMaxQueued = 4096;

  void emit(std::string_view event, std::string payload_json) override;

  std::shared_ptr<Subscription> subscribe();
  void unsubscribe(const std::shared_ptr<Subscription>& s);
  // Ends every stream (server shutdown).
  void close();
  std::size_t subscribers();

  // Called after each event is queued and when the hub closes, from the
  // emitting thread; it must not block or call back into the hub.
  void set_wake(std::function<void()> wake);

  // One Server-Sent Event: "event: NAME\ndata: …\n\n" (a payload with line
  // breaks becomes several data lines).
  static std::string format(std::string_view event, std::string_view data);

 private:
  std::mutex mutex_;
  std::set<std::shared_ptr<Subscription>> subscribers_;
  bool closed_ = false;
  std::function<void()> on_wake_;
};

}  // namespace tallyroot::host
