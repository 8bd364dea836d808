#pragma once
// One accepted connection as the HTTP library's stream: it first gives out
// the bytes already read from the socket (the request head that the gate
// collected), then reads on, waiting at most the read timeout each time.
// What it has read beyond the request it served stays for the next one.

#include <httplib.h>

#include <chrono>
#include <string>

#include "host/socket_io.hpp"

namespace tallyroot::host {

class ConnectionStream : public httplib::Stream {
 public:
  ConnectionStream(Socket fd, std::string carried, std::chrono::milliseconds read_timeout,
                   std::chrono::milliseconds write_timeout);

  bool is_readable() const override;
  bool is_writable() const override;
  ssize_t read(char* ptr, size_t size) override;
  ssize_t write(const char* ptr, size_t size) override;
  void get_remote_ip_and_port(std::string& ip, int& port) const override;
  void get_local_ip_and_port(std::string& ip, int& port) const override;
  socket_t socket() const override { return static_cast<socket_t>(fd_); }

  // The bytes read from the socket and not yet given out.
  std::string take_rest();

 private:
  Socket fd_;
  std::string buffer_;
  size_t pos_ = 0;
  int read_timeout_ms_;
  int write_timeout_ms_;
};

}  // namespace tallyroot::host
