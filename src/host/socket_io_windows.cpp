/*
 * Makes the same socket calls through Winsock. Sends and receives pass their result through one
 * function that maps it to the shared codes. Waiting uses WSAPoll, and the setup and closing calls
 * report no failure.
 */
#include "host/socket_io.hpp"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <cstdlib>

namespace tallyroot::host {

namespace {

SOCKET raw(Socket s) { return static_cast<SOCKET>(s); }

// Must follow the socket call directly: WSAGetLastError gives the thread's latest error, which
// another Winsock call could replace.
long classify(int n) {
  if (n >= 0) return n;
  return WSAGetLastError() == WSAEWOULDBLOCK ? kWouldBlock : kFailed;
}

}  // namespace

// The sockets are non-blocking (prepare_connection), so these never wait.
long recv_now(Socket s, char* data, std::size_t size) {
  // Winsock takes the length as an int. Capping it at 1 << 30 (1073741824) keeps the cast from
  // going negative; a larger buffer is just filled in part.
  return classify(::recv(raw(s), data, static_cast<int>(std::min<std::size_t>(size, 1 << 30)), 0));
}

long send_now(Socket s, const char* data, std::size_t size) {
  return classify(::send(raw(s), data, static_cast<int>(std::min<std::size_t>(size, 1 << 30)), 0));
}

bool wait_socket(Socket s, bool for_writing, int timeout_ms) {
  const SHORT events = for_writing ? POLLWRNORM : POLLRDNORM;
  WSAPOLLFD p{raw(s), events, 0};
  int n = ::WSAPoll(&p, 1, timeout_ms);
  return n > 0 && (p.revents & (events | POLLHUP | POLLERR));
}

void close_socket(Socket s) {
  ::shutdown(raw(s), SD_BOTH);
  ::closesocket(raw(s));
}

void shutdown_send(Socket s) { ::shutdown(raw(s), SD_SEND); }
void shutdown_both(Socket s) { ::shutdown(raw(s), SD_BOTH); }

void prepare_connection(Socket s) {
  BOOL yes = TRUE;
  ::setsockopt(raw(s), IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&yes), sizeof yes);
  // Set on the socket itself, since recv_now and send_now pass no flag that would keep them from
  // blocking.
  u_long nonblocking = 1;
  ::ioctlsocket(raw(s), FIONBIO, &nonblocking);
}

void listening_socket_options(Socket s) {
  BOOL yes = TRUE;
  ::setsockopt(raw(s), SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&yes), sizeof yes);
}

void listen_longer(Socket s) { ::listen(raw(s), SOMAXCONN); }

void socket_address(Socket s, bool local, std::string& ip, int& port) {
  sockaddr_storage addr{};
  int len = sizeof addr;
  auto* a = reinterpret_cast<sockaddr*>(&addr);
  if ((local ? ::getsockname(raw(s), a, &len) : ::getpeername(raw(s), a, &len)) != 0) return;
  char host[NI_MAXHOST] = "";
  char service[NI_MAXSERV] = "";
  // The numeric flags keep this from looking up names. On failure `ip` and `port` stay as they
  // were.
  if (::getnameinfo(a, len, host, sizeof host, service, sizeof service, NI_NUMERICHOST | NI_NUMERICSERV) != 0) return;
  ip = host;
  port = std::atoi(service);
}

}  // namespace tallyroot::host
