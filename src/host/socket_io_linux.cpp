/*
 * Makes the browser mode's socket calls through the POSIX API. A send or receive is one attempt
 * that does not block, repeated only when a signal interrupts it, with errno turned into the
 * shared result codes. After kWouldBlock a caller can pause in wait_socket and try again. The
 * setup and closing calls report no failure.
 */
#include "host/socket_io.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace tallyroot::host {

long recv_now(Socket s, char* data, std::size_t size) {
  ssize_t n;
  do {
    // The flag covers this call alone. It is needed because prepare_connection leaves the
    // descriptor itself in blocking mode here.
    n = ::recv(s, data, size, MSG_DONTWAIT);
  } while (n < 0 && errno == EINTR);
  if (n >= 0) return static_cast<long>(n);
  return errno == EAGAIN || errno == EWOULDBLOCK ? kWouldBlock : kFailed;
}

long send_now(Socket s, const char* data, std::size_t size) {
  ssize_t n;
  do {
    // MSG_NOSIGNAL turns a send to a closed peer into an EPIPE error, returned as kFailed; without
    // it the process would get SIGPIPE.
    n = ::send(s, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
  } while (n < 0 && errno == EINTR);
  if (n >= 0) return static_cast<long>(n);
  return errno == EAGAIN || errno == EWOULDBLOCK ? kWouldBlock : kFailed;
}

bool wait_socket(Socket s, bool for_writing, int timeout_ms) {
  const short events = for_writing ? POLLOUT : POLLIN;
  pollfd p{s, events, 0};
  int n;
  do {
    n = ::poll(&p, 1, timeout_ms);
  } while (n < 0 && errno == EINTR);
  // A hang-up or error counts as ready, so that the caller goes on to the send or receive that
  // reveals it.
  return n > 0 && (p.revents & (events | POLLHUP | POLLERR));
}

void close_socket(Socket s) {
  ::shutdown(s, SHUT_RDWR);
  ::close(s);
}

void shutdown_send(Socket s) { ::shutdown(s, SHUT_WR); }
void shutdown_both(Socket s) { ::shutdown(s, SHUT_RDWR); }

void prepare_connection(Socket s) {
  // An answer leaves as its head and then its body, two writes; with Nagle's
  // algorithm on, the body of every answer after a connection's first would
  // wait for the peer's delayed acknowledgement (about 40 ms).
  int yes = 1;
  ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
}

void listening_socket_options(Socket s) {
  int yes = 1;
  ::setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
}

void listen_longer(Socket s) { ::listen(s, SOMAXCONN); }

void socket_address(Socket s, bool local, std::string& ip, int& port) {
  sockaddr_storage addr{};
  socklen_t len = sizeof addr;
  auto* raw = reinterpret_cast<sockaddr*>(&addr);
  // On failure `ip` and `port` keep the values the caller gave them.
  if ((local ? ::getsockname(s, raw, &len) : ::getpeername(s, raw, &len)) != 0) return;
  char text[INET6_ADDRSTRLEN] = "";
  if (addr.ss_family == AF_INET) {
    const auto& a = reinterpret_cast<const sockaddr_in&>(addr);
    inet_ntop(AF_INET, &a.sin_addr, text, sizeof text);
    port = ntohs(a.sin_port);
  } else if (addr.ss_family == AF_INET6) {
    const auto& a = reinterpret_cast<const sockaddr_in6&>(addr);
    inet_ntop(AF_INET6, &a.sin6_addr, text, sizeof text);
    port = ntohs(a.sin6_port);
  }
  ip = text;
}

}  // namespace tallyroot::host
