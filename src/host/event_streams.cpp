#include "host/event_streams.hpp"

#include <algorithm>

namespace tallyroot::host {

namespace {

using Clock = std::chrono::steady_clock;

constexpr char kHeartbeat[] = ":\n\n";

}  // namespace

EventStreams::EventStreams(std::shared_ptr<EventHub> hub, Options options) : hub_(std::move(hub)), options_(options) {
  hub_->set_wake([this] { wake(); });
  thread_ = std::thread([this] { loop(); });
}

EventStreams::~EventStreams() { stop(); }

void EventStreams::wake() { poller_.wake(); }

void EventStreams::add(Socket fd, std::shared_ptr<EventHub::Subscription> subscription) {
  bool taken = false;
  {
    std::lock_guard lock(mutex_);
    if (!stopped_) {
      incoming_.emplace_back(fd, std::move(subscription));
      ++count_;
      taken = true;
    }
  }
  if (!taken) {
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
  std::vector<SocketPoller::Event> events;
  auto next_beat = Clock::now() + options_.heartbeat;
  while (true) {
    auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(next_beat - Clock::now()).count();
    bool woken = poller_.wait(events, static_cast<int>(std::max<long long>(0, wait)));
    for (const auto& event : events) {
      const Socket fd = event.socket;
      auto it = streams_.find(fd);
      if (it == streams_.end()) continue;
      if (event.readable || event.hung_up) {
        // The page never sends on its stream: bytes are dropped, the end of
        // the input or an error means the peer has gone.
        char sink[512];
        long got;
        do {
          got = recv_now(fd, sink, sizeof sink);
        } while (got > 0);
        if (got == 0 || got == kFailed || event.hung_up) {
          drop(fd);
          continue;
        }
      }
      if (event.writable) flush(fd, it->second);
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
  std::vector<Socket> all;
  for (auto& [fd, stream] : streams_) all.push_back(fd);
  for (Socket fd : all) drop(fd);
}

void EventStreams::take_incoming() {
  std::vector<std::pair<Socket, std::shared_ptr<EventHub::Subscription>>> batch;
  {
    std::lock_guard lock(mutex_);
    batch.swap(incoming_);
  }
  for (auto& [fd, subscription] : batch) {
    if (!poller_.add(fd)) {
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
  std::vector<Socket> ended;
  for (auto& [fd, stream] : streams_) {
    while (auto text = stream.subscription->next(std::chrono::milliseconds(0))) stream.unsent += *text;
    if (stream.subscription->closed()) {
      ended.push_back(fd);  // the hub closed, or cut this stream off
      continue;
    }
    flush(fd, stream);
  }
  for (Socket fd : ended) drop(fd);
}

void EventStreams::heartbeat() {
  std::vector<Socket> all;
  for (auto& [fd, stream] : streams_) all.push_back(fd);
  for (Socket fd : all) {
    auto it = streams_.find(fd);
    if (it == streams_.end()) continue;
    if (it->second.unsent.empty()) it->second.unsent = kHeartbeat;
    flush(fd, it->second);
  }
}

void EventStreams::flush(Socket fd, Stream& stream) {
  while (!stream.unsent.empty()) {
    long n = send_now(fd, stream.unsent.data(), stream.unsent.size());
    if (n == kWouldBlock) break;
    if (n <= 0) return drop(fd);
    stream.unsent.erase(0, static_cast<std::size_t>(n));
  }
  if (stream.unsent.size() > options_.max_unsent) return drop(fd);
  bool waiting = !stream.unsent.empty();
  if (waiting != stream.waiting_to_write) {
    poller_.change(fd, waiting);
    stream.waiting_to_write = waiting;
  }
}

void EventStreams::drop(Socket fd) {
  auto it = streams_.find(fd);
  if (it == streams_.end()) return;
  poller_.remove(fd);
  close_socket(fd);
  hub_->unsubscribe(it->second.subscription);
  streams_.erase(it);
  std::lock_guard lock(mutex_);
  --count_;
}

}  // namespace tallyroot::host
