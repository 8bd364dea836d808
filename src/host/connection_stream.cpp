/*
 * Gives out the carried bytes before it touches the socket, then refills buffer_ one chunk at a
 * time. pos_ marks how far buffer_ has been handed out; is_readable(), read() and take_rest() all
 * rely on it staying at or below the buffer's size. Waits are bounded by the two timeouts.
 */
#include "host/connection_stream.hpp"

#include <algorithm>
#include <cstring>

namespace tallyroot::host {

ConnectionStream::ConnectionStream(Socket fd, std::string carried, std::chrono::milliseconds read_timeout,
                                   std::chrono::milliseconds write_timeout)
    : fd_(fd),
      buffer_(std::move(carried)),
      read_timeout_ms_(static_cast<int>(read_timeout.count())),
      write_timeout_ms_(static_cast<int>(write_timeout.count())) {}

bool ConnectionStream::is_readable() const { return pos_ < buffer_.size() || wait_socket(fd_, false, read_timeout_ms_); }

bool ConnectionStream::is_writable() const { return wait_socket(fd_, true, write_timeout_ms_); }

ssize_t ConnectionStream::read(char* ptr, size_t size) {
  if (pos_ == buffer_.size()) {
    buffer_.clear();
    pos_ = 0;
    if (!wait_socket(fd_, false, read_timeout_ms_)) return -1;
    char chunk[16384];
    // Zero is the end of the peer's input and is passed on as 0.
    long n = recv_now(fd_, chunk, sizeof chunk);
    if (n <= 0) return n == 0 ? 0 : -1;
    buffer_.assign(chunk, static_cast<size_t>(n));
  }
  // A read may give less than was asked: with 100 bytes buffered, pos_ at 40 and size 80, it gives
  // 60.
  size_t n = std::min(size, buffer_.size() - pos_);
  std::memcpy(ptr, buffer_.data() + pos_, n);
  pos_ += n;
  return static_cast<ssize_t>(n);
}

ssize_t ConnectionStream::write(const char* ptr, size_t size) {
  if (!wait_socket(fd_, true, write_timeout_ms_)) return -1;
  long n = send_now(fd_, ptr, size);
  if (n == kWouldBlock) return 0;
  return n < 0 ? -1 : n;
}

void ConnectionStream::get_remote_ip_and_port(std::string& ip, int& port) const {
  socket_address(fd_, false, ip, port);
}

void ConnectionStream::get_local_ip_and_port(std::string& ip, int& port) const { socket_address(fd_, true, ip, port); }

std::string ConnectionStream::take_rest() {
  std::string rest = buffer_.substr(pos_);
  buffer_.clear();
  pos_ = 0;
  return rest;
}

}  // namespace tallyroot::host
