#pragma once
// Waits on many sockets at once from one thread, and can be woken from any
// other: epoll and an eventfd on Linux, WSAPoll and a loopback datagram
// socket on Windows. Sockets are added, changed and removed on the waiting
// thread only.

#include <cstddef>
#include <memory>
#include <vector>

#include "host/socket_io.hpp"

namespace tallyroot::host {

class SocketPoller {
 public:
  struct Event {
    Socket socket;
    bool readable;
    bool writable;
    bool hung_up;  // closed by the peer, or broken
  };

  // Ends the process when the system gives none of what it needs.
  SocketPoller();
  ~SocketPoller();
  SocketPoller(const SocketPoller&) = delete;
  SocketPoller& operator=(const SocketPoller&) = delete;

  // Watches `s` for input and its end (and for room to write when `writes`).
  // False when the socket cannot be watched.
  bool add(Socket s, bool writes = false);
  void change(Socket s, bool writes);
  void remove(Socket s);

  // Waits up to `timeout_ms` for events (into `out`) or a wake(); true when
  // woken since the last wait.
  bool wait(std::vector<Event>& out, int timeout_ms);
  // Any thread.
  void wake();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace tallyroot::host
