#pragma once
// Holds the browser mode's connections while they wait for a request, so
// that a connection costs no thread until a whole request head has arrived.
// One thread watches them all (PollLoop). A connection that takes too long, or
// the oldest one when too many wait, is closed; a connection whose last
// request carried the run's token (trusted) may wait longer and is closed
// last.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "host/poll_loop.hpp"
#include "host/socket_io.hpp"

namespace tallyroot::host {

class ConnectionGate {
 public:
  struct Options {
    std::size_t max_waiting = 256;                  // connections held at once
    std::chrono::milliseconds head_timeout{2000};   // for a whole request head
    std::chrono::milliseconds trusted_idle{30000};  // a trusted connection between requests
    std::chrono::milliseconds linger{1000};         // reading what a refused client still sends
    std::size_t max_head = 16 * 1024;               // bytes of request line and headers
  };
  // Called on the gate's thread with a connection whose request head is
  // complete (`head` holds it and whatever followed); takes the socket.
  using Ready = std::function<void(Socket fd, std::string head, bool trusted)>;

  ConnectionGate(Options options, Ready ready);
  ~ConnectionGate();
  ConnectionGate(const ConnectionGate&) = delete;
  ConnectionGate& operator=(const ConnectionGate&) = delete;

  // Takes the socket, with bytes of its next request already read. Any thread.
  void admit(Socket fd, std::string carried = {}, bool trusted = false);
  // Takes a socket whose answer is written: sends no more, reads and drops
  // what the peer still sends for a short while, then closes it (closing at
  // once could reset the connection before the peer has read the answer).
  void linger(Socket fd);
  // Closes every held socket and ends the thread; later sockets are closed at once.
  void stop();

  std::size_t waiting() const;

 private:
  struct Held {
    std::string buffer;
    std::chrono::steady_clock::time_point deadline;
    std::uint64_t order = 0;
    bool trusted = false;
    bool lingering = false;
  };
  struct Incoming {
    Socket fd;
    std::string carried;
    bool trusted;
    bool linger;
  };

  void hold(Incoming in);
  void on_readable(Socket fd);
  void close_held(Socket fd);
  void evict_if_full();
  void sweep(std::chrono::steady_clock::time_point now);
  void hand_over(Socket fd);
  void start_lingering(Held& held);

  const Options options_;
  const Ready ready_;
  PollLoop<Incoming> loop_;

  // The gate's thread only.
  std::unordered_map<Socket, Held> held_;
  std::uint64_t next_order_ = 0;
};

// True once `buffer` holds a whole request head (ending in an empty line).
bool head_complete(std::string_view buffer);

}  // namespace tallyroot::host
