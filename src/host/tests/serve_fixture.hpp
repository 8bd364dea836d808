/*
 * Starts a real server on a loopback port for each test and gives the test two ways to reach it:
 * an HTTP client for ordinary requests and raw sockets for partial or unusual ones. SetUp binds
 * before it starts the server's thread and creates the client, because both the client and the
 * Host header need the chosen port. Commands that get through the server end up in a recorded list
 * under a mutex, so a test can also prove that a refused request did not reach them. TearDown
 * stops the server before joining its thread.
 */
#pragma once
// A browser-mode server on a free port with a recording stand-in for the
// commands, and raw sockets for what an ordinary client would not send.

#include <gtest/gtest.h>
#include <httplib.h>
#ifndef _WIN32
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host/serve.hpp"
#include "host/socket_io.hpp"

namespace serve_test {

using tallyroot::Reply;
using namespace tallyroot::host;

// Waits for a condition, polling; false when `limit` passes first.
inline bool eventually(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
  auto end = std::chrono::steady_clock::now() + limit;
  // The condition is tried before the clock, so one that already holds succeeds even with a limit
  // of zero.
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// A plain TCP connection to the server.
class RawSocket {
 public:
  explicit RawSocket(int port) {
#ifdef _WIN32
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
#else
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
#endif
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A failed connect does not throw; the test has to ask connected().
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  }
  ~RawSocket() {
    if (fd_ != kNone) close();
  }
  // The source gives up its descriptor, so just one of the two closes it. This lets tests keep
  // sockets in a vector and return them from functions.
  RawSocket(RawSocket&& o) noexcept : fd_(o.fd_), connected_(o.connected_) { o.fd_ = kNone; }
  RawSocket(const RawSocket&) = delete;

  bool connected() const { return connected_; }
  bool send(const std::string& data) {
    size_t done = 0;
    // One send may accept only part of the data, so the rest is offered again from where it
    // stopped.
    while (done < data.size()) {
#ifdef _WIN32
      const int n = ::send(fd_, data.data() + done, static_cast<int>(data.size() - done), 0);
#else
      // MSG_NOSIGNAL makes writing to a connection the server has closed return an error. Without
      // it, SIGPIPE could end the whole test program.
      ssize_t n = ::send(fd_, data.data() + done, data.size() - done, MSG_NOSIGNAL);
#endif
      if (n <= 0) return false;
      done += static_cast<size_t>(n);
    }
    return true;
  }
  // Reads until `until` appears, the peer closes or `limit` passes.
  std::string read_until(const std::string& until, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    std::string got;
    auto end = std::chrono::steady_clock::now() + limit;
    // The whole text so far is searched, so a marker split over two reads is still found. The
    // result may run on past the marker.
    while (got.find(until) == std::string::npos) {
      // Recomputed each round, so the limit covers the entire call and not each separate read.
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      if (left.count() <= 0) break;
      if (!wait_socket(fd_, false, static_cast<int>(left.count()))) break;
      char buffer[4096];
      const auto n = ::recv(fd_, buffer, sizeof buffer, 0);
      // 0 means the peer closed and a negative value an error; both return what had arrived.
      if (n <= 0) break;
      got.append(buffer, static_cast<size_t>(n));
    }
    return got;
  }
  void close() {
#ifdef _WIN32
    ::closesocket(fd_);
#else
    ::close(fd_);
#endif
    // Keeps the destructor from closing the same number again after it may have been reused.
    fd_ = kNone;
  }

 private:
#ifdef _WIN32
  static constexpr Socket kNone = INVALID_SOCKET;
#else
  static constexpr Socket kNone = -1;
#endif
  Socket fd_ = kNone;
  bool connected_ = false;
};

class ServeFixture : public ::testing::Test {
 protected:
  // The commands behind the server: a recording stand-in, unless a suite
  // gives its own (hub_ is there already).
  virtual Dispatch commands() {
    return [this](std::string_view command, std::string_view args) -> Reply {
      // Calls arrive on the server's side while the test's thread reads the list through calls().
      std::lock_guard lock(mutex_);
      // Recorded before the answer is chosen, so unknown commands count too.
      calls_.push_back(std::string(command) + " " + std::string(args));
      if (command == "echo") return {true, std::string(args)};
      return {false, "onbekend"};
    };
  }
  void SetUp() override {
    // The hub comes first, since a suite's own commands() may already use it.
    hub_ = std::make_shared<EventHub>();
    server_ = std::make_unique<BrowserServer>(commands(), hub_, token_);
    std::string error;
    ASSERT_TRUE(server_->bind(0, &error)) << error;
    // run() gets its own thread, so the test can go on while the server works.
    thread_ = std::thread([this] { server_->run(); });
    client_ = std::make_unique<httplib::Client>("127.0.0.1", server_->port());
    // Leaves compressed bodies as they were sent, for tests that look at them.
    client_->set_decompress(false);
    client_->set_read_timeout(20, 0);
    // Any response will do, whatever its status: a Result is true once an answer arrived.
    ASSERT_TRUE(eventually([&] { return static_cast<bool>(client_->Get("/icon.svg")); }));
  }
  void TearDown() override {
    server_->stop();
    // GoogleTest also calls TearDown after a fatal failure in SetUp, and then the thread may not
    // have been started.
    if (thread_.joinable()) thread_.join();
  }
  size_t calls() {
    std::lock_guard lock(mutex_);
    return calls_.size();
  }
  std::string host() const { return "127.0.0.1:" + std::to_string(server_->port()); }

  httplib::Result invoke(const std::string& body, const std::string& token, const std::string& host_header) {
    httplib::Headers headers = {{"Host", host_header}};
    // An empty token leaves the header out altogether, which differs from sending it empty.
    if (!token.empty()) headers.emplace("X-Tallyroot-Token", token);
    return client_->Post("/bridge/invoke", headers, body, "application/json");
  }
  httplib::Result invoke(const std::string& body) { return invoke(body, token_, host()); }

  // The head of a request on the bridge, as a raw client would send it.
  std::string invoke_head(bool with_token, const std::string& extra) const {
    // Each header in extra brings its own line ending, as in "Content-Length: 100\r\n"; the last
    // \r\n here is the blank line that ends the head.
    return "POST /bridge/invoke HTTP/1.1\r\nHost: " + host() + "\r\nContent-Type: application/json\r\n" +
           (with_token ? "X-Tallyroot-Token: " + token_ + "\r\n" : std::string()) + extra + "\r\n";
  }

  // Made anew for each test, as GoogleTest builds a fresh fixture object every time.
  const std::string token_ = make_token();
  std::shared_ptr<EventHub> hub_;
  std::unique_ptr<BrowserServer> server_;
  std::unique_ptr<httplib::Client> client_;
  std::thread thread_;
  std::mutex mutex_;
  std::vector<std::string> calls_;
};

}  // namespace serve_test
