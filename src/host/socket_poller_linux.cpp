/*
 * Waits on sockets with one epoll instance, in which an eventfd is registered next to them. A
 * wake() writes to the eventfd, which ends a wait in progress or makes the next one return at
 * once. The wait takes that event out and reports it as its return value, so callers see only
 * their own sockets in the list.
 */
#include "host/socket_poller.hpp"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace tallyroot::host {

struct SocketPoller::State {
  int epoll = -1;
  int wake = -1;
};

namespace {

epoll_event watch(int fd, bool writes) {
  epoll_event ev{};
  ev.events = EPOLLIN | EPOLLRDHUP | (writes ? EPOLLOUT : 0u);
  ev.data.fd = fd;
  return ev;
}

}  // namespace

SocketPoller::SocketPoller() : state_(std::make_unique<State>()) {
  state_->epoll = ::epoll_create1(EPOLL_CLOEXEC);
  state_->wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (state_->epoll < 0 || state_->wake < 0) {
    std::perror("tallyroot: socket poller");
    std::abort();
  }
  epoll_event ev{};
  ev.events = EPOLLIN;
  ev.data.fd = state_->wake;
  ::epoll_ctl(state_->epoll, EPOLL_CTL_ADD, state_->wake, &ev);
}

SocketPoller::~SocketPoller() {
  ::close(state_->epoll);
  ::close(state_->wake);
}

bool SocketPoller::add(Socket s, bool writes) {
  epoll_event ev = watch(s, writes);
  return ::epoll_ctl(state_->epoll, EPOLL_CTL_ADD, s, &ev) == 0;
}

void SocketPoller::change(Socket s, bool writes) {
  epoll_event ev = watch(s, writes);
  ::epoll_ctl(state_->epoll, EPOLL_CTL_MOD, s, &ev);
}

void SocketPoller::remove(Socket s) { ::epoll_ctl(state_->epoll, EPOLL_CTL_DEL, s, nullptr); }

bool SocketPoller::wait(std::vector<Event>& out, int timeout_ms) {
  out.clear();
  constexpr int kMaxEvents = 64;
  epoll_event events[kMaxEvents];
  // One call takes at most 64 events. The watches are level-triggered, so a socket left out is
  // reported by a later wait while it is still ready. On an error, an interruption included, n is
  // -1: the list stays empty and the result is false.
  int n = ::epoll_wait(state_->epoll, events, kMaxEvents, timeout_ms);
  bool woken = false;
  for (int i = 0; i < n; ++i) {
    const int fd = events[i].data.fd;
    const auto e = events[i].events;
    if (fd == state_->wake) {
      // Reading sets the counter back to zero, so several wakes before it count as one; left
      // unread, it would end every later wait at once.
      std::uint64_t value;
      (void)!::read(state_->wake, &value, sizeof value);
      woken = true;
      continue;
    }
    out.push_back({fd, (e & EPOLLIN) != 0, (e & EPOLLOUT) != 0, (e & (EPOLLRDHUP | EPOLLHUP | EPOLLERR)) != 0});
  }
  return woken;
}

void SocketPoller::wake() {
  std::uint64_t one = 1;
  (void)!::write(state_->wake, &one, sizeof one);
}

}  // namespace tallyroot::host
