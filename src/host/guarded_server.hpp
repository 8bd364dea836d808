#pragma once
// The HTTP server of the browser mode, hardened against other local
// processes: connections wait for their request in a ConnectionGate (no
// thread each), whole requests go to a few workers, trusted ones first, and
// event streams go to EventStreams once their first answer is out. The
// handlers tell the server about each request through the RequestContext.

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "host/connection_gate.hpp"
#include "host/event_hub.hpp"
#include "host/event_streams.hpp"
#include "host/socket_io.hpp"

namespace tallyroot::host {

// What the handlers found out about the request being served.
struct RequestContext {
  bool trusted = false;  // it carried the run's token
  bool close = false;    // end the connection after the answer (part of the body may be unread)
  std::shared_ptr<EventHub::Subscription> stream;  // hand the connection to the event streams
};

class GuardedServer : public httplib::Server {
 public:
  struct Options {
    ConnectionGate::Options gate;
    EventStreams::Options streams;
    std::size_t workers = 4;
    std::chrono::milliseconds read_timeout{5000};
    std::chrono::milliseconds write_timeout{5000};
  };

  // `urgent` looks at a request head: true puts it ahead of the others (a
  // hint only; the handlers still check every request).
  GuardedServer(std::shared_ptr<EventHub> hub, Options options, std::function<bool(std::string_view)> urgent);
  ~GuardedServer() override;

  // Binds without SO_REUSEPORT, so that a second server cannot share the port.
  bool bind_loopback(int port, int* bound);
  // Serves until stop(); then closes every connection.
  void serve();
  void stop_serving();

  // The request being served on this thread (inside a handler).
  static RequestContext& context();

  std::size_t waiting_connections() const { return gate_.waiting(); }
  std::size_t open_streams() const { return streams_.open_streams(); }

 protected:
  bool process_and_close_socket(socket_t sock) override;

 private:
  struct Job {
    Socket fd;
    std::string head;
    bool trusted;
  };
  void enqueue(Socket fd, std::string head, bool trusted);
  void work();
  void serve_one(Job job);

  const Options options_;
  const std::function<bool(std::string_view)> urgent_;
  ConnectionGate gate_;
  EventStreams streams_;

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Job> urgent_jobs_, jobs_;
  std::set<Socket> busy_;  // sockets a worker is serving
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

}  // namespace tallyroot::host
