#pragma once
// Writes the browser mode's open event streams, all from one thread (SocketPoller),
// so that a stream costs a socket and no thread. Events are written as they
// come; a short comment line goes out on a quiet stream every heartbeat, and
// a stream whose peer has gone is closed as soon as the socket says so or a
// write fails. A stream that stops reading is cut off.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "host/event_hub.hpp"
#include "host/socket_io.hpp"
#include "host/socket_poller.hpp"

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

  void loop();
  void wake();
  void take_incoming();
  void pull_events();
  void heartbeat();
  void flush(Socket fd, Stream& stream);
  void drop(Socket fd);

  const std::shared_ptr<EventHub> hub_;
  const Options options_;
  SocketPoller poller_;
  std::thread thread_;

  mutable std::mutex mutex_;
  std::vector<std::pair<Socket, std::shared_ptr<EventHub::Subscription>>> incoming_;
  bool stopped_ = false;
  std::size_t count_ = 0;

  std::unordered_map<Socket, Stream> streams_;  // the thread's own
  std::uint64_t next_order_ = 0;
};

}  // namespace tallyroot::host
