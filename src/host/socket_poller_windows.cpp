/*
 * Waits on sockets by passing one array to WSAPoll, with a wake socket in its first place. The
 * array has no lock, which is why only the waiting thread may change it; wake() touches just the
 * wake socket, so other threads can call it. A wait drains the wake datagrams, then turns the
 * other entries that have results into events.
 */
#include "host/socket_poller.hpp"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace tallyroot::host {

// WSAPoll waits on sockets only: a wake is a datagram that a loopback UDP
// socket, connected to itself, sends to itself.
struct SocketPoller::State {
  SOCKET wake = INVALID_SOCKET;
  std::vector<WSAPOLLFD> watched;  // [0] is the wake socket
};

namespace {

[[noreturn]] void give_up(const char* what) {
  std::fprintf(stderr, "tallyroot: socket poller: %s failed (%d)\n", what, WSAGetLastError());
  std::abort();
}

SHORT interest(bool writes) { return static_cast<SHORT>(POLLRDNORM | (writes ? POLLWRNORM : 0)); }

}  // namespace

SocketPoller::SocketPoller() : state_(std::make_unique<State>()) {
  WSADATA data;
  if (::WSAStartup(MAKEWORD(2, 2), &data) != 0) give_up("WSAStartup");
  SOCKET s = ::WSASocketW(AF_INET, SOCK_DGRAM, IPPROTO_UDP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
  if (s == INVALID_SOCKET) give_up("socket");
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int len = sizeof addr;
  // Port 0 lets the system pick a free port. getsockname then reads it back, and connecting to
  // that address makes the socket both send to itself and accept datagrams from itself only.
  if (::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) give_up("bind");
  if (::getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len) != 0) give_up("getsockname");
  if (::connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) give_up("connect");
  // The drain loop in wait() ends when recv finds nothing left; on a blocking socket it would hang
  // there.
  u_long nonblocking = 1;
  ::ioctlsocket(s, FIONBIO, &nonblocking);
  state_->wake = s;
  state_->watched.push_back({s, POLLRDNORM, 0});
}

SocketPoller::~SocketPoller() {
  ::closesocket(state_->wake);
  ::WSACleanup();
}

bool SocketPoller::add(Socket s, bool writes) {
  // Nothing is checked here: a handle that is not a valid socket shows up in wait() as POLLNVAL,
  // reported as hung_up.
  state_->watched.push_back({static_cast<SOCKET>(s), interest(writes), 0});
  return true;
}

void SocketPoller::change(Socket s, bool writes) {
  for (auto& p : state_->watched)
    if (p.fd == static_cast<SOCKET>(s)) p.events = interest(writes);
}

void SocketPoller::remove(Socket s) {
  // The last entry fills the gap, so the order of the sockets changes. Starting at 1 keeps the
  // wake socket in place 0, where wait() expects it.
  auto& w = state_->watched;
  for (std::size_t i = 1; i < w.size(); ++i) {
    if (w[i].fd == static_cast<SOCKET>(s)) {
      w[i] = w.back();
      w.pop_back();
      return;
    }
  }
}

bool SocketPoller::wait(std::vector<Event>& out, int timeout_ms) {
  out.clear();
  auto& w = state_->watched;
  for (auto& p : w) p.revents = 0;
  int n = ::WSAPoll(w.data(), static_cast<ULONG>(w.size()), timeout_ms);
  if (n <= 0) return false;
  bool woken = false;
  if (w[0].revents) {
    char drain[64];
    while (::recv(state_->wake, drain, sizeof drain, 0) > 0) {
    }
    woken = true;
  }
  for (std::size_t i = 1; i < w.size(); ++i) {
    const SHORT r = w[i].revents;
    if (r == 0) continue;
    out.push_back({static_cast<Socket>(w[i].fd), (r & POLLRDNORM) != 0, (r & POLLWRNORM) != 0,
                   (r & (POLLHUP | POLLERR | POLLNVAL)) != 0});
  }
  return woken;
}

void SocketPoller::wake() {
  const char byte = 1;
  ::send(state_->wake, &byte, 1, 0);
}

}  // namespace tallyroot::host
