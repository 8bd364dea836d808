#pragma once
// The browser mode: the built-in page and the bridge over HTTP on 127.0.0.1.
//
//   GET  /?token=T, /index.html?token=T   the page, with ./host-bridge.js in its head
//   GET  /host-bridge.js?token=T          the bridge object for this mode
//   GET  /assets/…, /icon.svg, …          the page's other files
//   POST /bridge/invoke                   {"command","args"}; header X-Tallyroot-Token
//   GET  /bridge/events?token=T           scan events as Server-Sent Events
//
// Every request must name the loopback address in its Host header; the page
// and every bridge request must carry the run's token, and a request with a
// body is refused from its head alone unless it carries the token. Idle,
// slow or refused connections cost no thread (see GuardedServer).

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "host/dispatch.hpp"
#include "host/event_hub.hpp"

namespace tallyroot::host {

class GuardedServer;

// 32 random bytes as 64 hex digits, from the system's random source.
std::string make_token();

class BrowserServer {
 public:
  static constexpr std::size_t kMaxBody = 1 << 20;

  BrowserServer(Dispatch dispatch, std::shared_ptr<EventHub> hub, std::string token);
  ~BrowserServer();
  BrowserServer(const BrowserServer&) = delete;
  BrowserServer& operator=(const BrowserServer&) = delete;

  // Binds 127.0.0.1:port (0: a free port chosen by the system). False, with
  // the reason in *error, when the port cannot be had.
  bool bind(int port, std::string* error);
  int port() const { return port_; }
  std::string address() const;  // http://127.0.0.1:PORT/?token=T

  // Serves until stop(); call after bind().
  void run();
  // Ends run() and every open event stream, and cancels a long command
  // still under way (see runs_apart), returning once none is. Safe from any
  // thread but a handler's.
  void stop();

  // Connections waiting for a request, and open event streams.
  std::size_t waiting_connections() const;
  std::size_t open_streams() const;

 private:
  void routes();

  // The order of the commands, and the long ones that run beside it.
  struct Lanes {
    std::mutex order;  // held by each command that is not long
    std::mutex mutex;  // guards the two below
    std::condition_variable ended;
    std::size_t apart = 0;  // long commands under way
    bool stopped = false;   // no long command starts any more
  };

  std::shared_ptr<Lanes> lanes_;
  std::function<void()> cancel_;  // cancel_scan, straight to the commands
  Dispatch dispatch_;
  std::shared_ptr<EventHub> hub_;
  std::string token_;
  std::unique_ptr<GuardedServer> server_;
  int port_ = 0;
};

// Called once the server listens, with its address (the program started
// without arguments on Windows opens it in the default browser).
using ServeStarted = std::function<void(const std::string& address)>;

// `tallyroot --serve`: prints the address, serves until a stop request
// (SIGINT, SIGTERM or SIGHUP; on Windows Ctrl+C, Ctrl+Break or the console
// closing), then stops through BrowserServer::stop() and answers 0.
int run_serve(int port, Dispatch dispatch, std::shared_ptr<EventHub> hub, const ServeStarted& started = {});

}  // namespace tallyroot::host
