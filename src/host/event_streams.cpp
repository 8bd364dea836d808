#include "host/event_streams.hpp"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace tallyroot::host {

namespace {

using Clock = std::chrono::steady_clock;

constexpr char kHeartbeat[] = ":\n\n";

void close_socket(int fd) {
  ::shutdown(fd, SHUT_RDWR);
  ::close(fd);
}

}  // namespace

EventStreams::EventStreams(std::shared_ptr<EventHub> hub, Options options) : hub_(std::move(hub)), options_(options) {
  epoll_ = ::epoll_create1(EPOLL_CLOEXEC);
  wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (epoll_ < 0 || wake_ < 0) {
    std::perror("tallyroot: event streams");
    std::abort();
  }
  epoll_event ev{};
  ev.events = EPOLLIN;
  ev.data.fd = wake_;
  ::epoll_ctl(epoll_, EPOLL_CTL_ADD, wake_, &ev);
  hub_->set_wake([this] { wake(); });
  thread_ = std::thread([this] { loop(); });
}

EventStreams::~EventStreams() {
  stop();
  ::close(epoll_);
  ::close(wake_);
}

void EventStreams::wake() {
  std::uint64_t one = 1;
  (void)!::write(wake_, &one, sizeof one);
}

void EventStreams::add(int fd, std::shared_ptr<EventHub::Subscription> subscription) {
  {
    std::lock_guard lock(mutex_);
    if (!stopped_) {
      incoming_.emplace_back(fd, std::move(subscription));
      ++count_;
      fd = -1;
    }
  }
  if (fd >= 0) {
    hub_->unsubscribe(subscription);
    return close_socket(fd);
  }
  wake();
}

void EventStreams::stop() {
  {
    std::lock_guard lock(mutex_);
    if (stopped_) return;
    stopped_ = true;
  }
  hub_->set_wake(nullptr);
  wake();
  if (thread_.joinable()) thread_.join();
  std::lock_guard lock(mutex_);
  for (auto& [fd, subscription] : incoming_) {
    hub_->unsubscribe(subscription);
    close_socket(fd);
  }
  incoming_.clear();
  count_ = 0;
}

std::size_t EventStreams::open_streams() const {
  std::lock_guard lock(mutex_);
  return count_;
}

void EventStreams::loop() {
  constexpr int kMaxEvents = 64;
  epoll_event events[kMaxEvents];
  auto next_beat = Clock::now() + options_.heartbeat;
  while (true) {
    auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(next_beat - Clock::now()).count();
    int n = ::epoll_wait(epoll_, events, kMaxEvents, static_cast<int>(std::max<long long>(0, wait)));
    if (n < 0 && errno != EINTR) break;
    bool woken = false;
    for (int i = 0; i < n; ++i) {
      int fd = events[i].data.fd;
      if (fd == wake_) {
        std::uint64_t value;
        (void)!::read(wake_, &value, sizeof value);
        woken = true;
        continue;
      }
      auto it = streams_.find(fd);
      if (it == streams_.end()) continue;
      if (events[i].events & (EPOLLIN | EPOLLRDHUP | EPOLLHUP | EPOLLERR)) {
        // The page never sends on its stream: bytes are dropped, the end of
        // the input or an error means the peer has gone.
        char sink[512];
        ssize_t got;
        do {
          got = ::recv(fd, sink, sizeof sink, MSG_DONTWAIT);
        } while (got > 0 || (got < 0 && errno == EINTR));
        bool gone = got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK) ||
                    (events[i].events & (EPOLLRDHUP | EPOLLHUP | EPOLLERR));
        if (gone) {
          drop(fd);
          continue;
        }
      }
      if (events[i].events & EPOLLOUT) flush(fd, it->second);
    }
    if (woken) {
      {
        std::lock_guard lock(mutex_);
        if (stopped_) break;
      }
      take_incoming();
      pull_events();
    }
    if (Clock::now() >= next_beat) {
      heartbeat();
      next_beat = Clock::now() + options_.heartbeat;
    }
  }
  std::vector<int> all;
  for (auto& [fd, stream] : streams_) all.push_back(fd);
  for (int fd : all) drop(fd);
}

void EventStreams::take_incoming() {
  std::vector<std::pair<int, std::shared_ptr<EventHub::Subscription>>> batch;
  {
    std::lock_guard lock(mutex_);
    batch.swap(incoming_);
  }
  for (auto& [fd, subscription] : batch) {
    epoll_event ev{};
    ev.events = EPOLLIN | EPOLLRDHUP;
    ev.data.fd = fd;
    if (::epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &ev) != 0) {
      hub_->unsubscribe(subscription);
      close_socket(fd);
      std::lock_guard lock(mutex_);
      --count_;
      continue;
    }
    streams_[fd] = Stream{std::move(subscription), {}, next_order_++, false};
    while (streams_.size() > options_.max_streams) {
      auto oldest = streams_.begin();
      for (auto it = streams_.begin(); it != streams_.end(); ++it)
        if (it->second.order < oldest->second.order) oldest = it;
      drop(oldest->first);
    }
  }
}

// Moves every queued event into its stream's output and writes it.
void EventStreams::pull_events() {
  std::vector<int> ended;
  for (auto& [fd, stream] : streams_) {
    while (auto text = stream.subscription->next(std::chrono::milliseconds(0))) stream.unsent += *text;
    if (stream.subscription->closed()) {
      ended.push_back(fd);  // the hub closed, or cut this stream off
      continue;
    }
    flush(fd, stream);
  }
  for (int fd : ended) drop(fd);
}

void EventStreams::heartbeat() {
  std::vector<int> all;
  for (auto& [fd, stream] : streams_) all.push_back(fd);
  for (int fd : all) {
    auto it = streams_.find(fd);
    if (it == streams_.end()) continue;
    if (it->second.unsent.empty()) it->second.unsent = kHeartbeat;
    flush(fd, it->second);
  }
}

void EventStreams::flush(int fd, Stream& stream) {
  while (!stream.unsent.empty()) {
    ssize_t n = ::send(fd, stream.unsent.data(), stream.unsent.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    if (n <= 0) return drop(fd);
    stream.unsent.erase(0, static_cast<size_t>(n));
  }
  if (stream.unsent.size() > options_.max_unsent) return drop(fd);
  bool waiting = !stream.unsent.empty();
  if (waiting != stream.waiting_to_write) {
    epoll_event ev{};
    ev.events = EPOLLIN | EPOLLRDHUP | (waiting ? EPOLLOUT : 0u);
    ev.data.fd = fd;
    ::epoll_ctl(epoll_, EPOLL_CTL_MOD, fd, &ev);
    stream.waiting_to_write = waiting;
  }
}

void EventStreams::drop(int fd) {
  auto it = streams_.find(fd);
  if (it == streams_.end()) return;
  ::epoll_ctl(epoll_, EPOLL_CTL_DEL, fd, nullptr);
  close_socket(fd);
  hub_->unsubscribe(it->second.subscription);
  streams_.erase(it);
  std::lock_guard lock(mutex_);
  --count_;
}

}  // namespace tallyroot::host
