#pragma once
// Writes the browser mode's open event streams, all from one thread (PollLoop),
// so that a stream costs a socket and no thread. Events are written as they
// come; a short comment line goes out on a quiet stream every heartbeat, and
// a stream whose peer has gone is closed as soon as the socket says so or a
// write fails. A stream that stops reading is cut off.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>

#include "host/event_hub.hpp"
#include "host/poll_loop.hpp"
#include "host/socket_io.hpp"

namespace tallyroot::host {

class EventStreams {
 public:
  struct Options {
    std::size_t max_streams = 32;  // more: the oldest goes
    std::chrono::milliseconds heartbeat{500};
    std::size_t max_unsent = 1 << 20;  // bytes a stream may fall behind
  };

  EventStreams(std::shared_ptr<EventHub> hub, Options options);
  ~EventStreams();
  EventStreams(const EventStreams&) = delete;
  EventStreams& operator=(const EventStreams&) = delete;

  // Takes a socket whose response head (and first event) has been written,
  // and the subscription that feeds it. Any thread.
  void add(Socket fd, std::shared_ptr<EventHub::Subscription> subscription);
  // Closes every stream and ends the thread.
  void stop();

  std::size_t open_streams() const;

 private:
  struct Stream {
    std::shared_ptr<EventHub::Subscription> subscription;
    std::string unsent;
    std::uint64_t order = 0;
    bool waiting_to_write = false;
  };

  using Incoming = std::pair<Socket, std::shared_ptr<EventHub::Subscription>>;

  void take(Incoming in);
  void on_event(const SocketPoller::Event& event);
  void pull_events();
  void heartbeat();
  void flush(Socket fd, Stream& stream);
  void drop(Socket fd);

  const std::shared_ptr<EventHub> hub_;
  const Options options_;
  PollLoop<Incoming> loop_;

  std::unordered_map<Socket, Stream> streams_;  // the thread's own
  std::uint64_t next_order_ = 0;
};

}  // namespace tallyroot::host
