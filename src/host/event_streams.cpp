/*
 * Runs the open streams on the loop's thread, which alone touches streams_. An event in the hub
 * wakes the loop, pull_events() moves the queued text into each stream's unsent, and flush()
 * writes what the socket takes; the rest waits until the poller reports the socket writable.
 * Streams end through drop(), which undoes the poller entry, the socket, the subscription and the
 * loop's count together.
 */
#include "host/event_streams.hpp"

#include <vector>

namespace tallyroot::host {

namespace {

// A line that starts with a colon is a comment in Server-Sent Events, which the page's reader
// ignores.
constexpr char kHeartbeat[] = ":\n\n";

}  // namespace

EventStreams::EventStreams(std::shared_ptr<EventHub> hub, Options options)
    : hub_(std::move(hub)), options_(options), loop_(options.heartbeat) {
  hub_->set_wake([this] { loop_.wake(); });
  loop_.start({
      .take = [this](Incoming&& in) { take(std::move(in)); },
      .event = [this](const SocketPoller::Event& event) { on_event(event); },
      .woken = [this] { pull_events(); },
      .tick = [this] { heartbeat(); },
      .finish =
          [this] {
            // drop() erases from streams_, so the sockets are copied out before the first one
            // goes.
            std::vector<Socket> all;
            for (auto& [fd, stream] : streams_) all.push_back(fd);
            for (Socket fd : all) drop(fd);
          },
      .refuse =
          [this](Incoming&& in) {
            hub_->unsubscribe(in.second);
            close_socket(in.first);
          },
  });
}

EventStreams::~EventStreams() { stop(); }

void EventStreams::add(Socket fd, std::shared_ptr<EventHub::Subscription> subscription) {
  loop_.post({fd, std::move(subscription)});
}

void EventStreams::stop() {
  // Taken out first: the hub calls the wake under its lock, so after this no emitting thread can
  // reach loop_ while it stops.
  hub_->set_wake(nullptr);
  loop_.stop();
}

std::size_t EventStreams::open_streams() const { return loop_.count(); }

void EventStreams::on_event(const SocketPoller::Event& event) {
  const Socket fd = event.socket;
  auto it = streams_.find(fd);
  if (it == streams_.end()) return;
  if (event.readable || event.hung_up) {
    // The page never sends on its stream: bytes are dropped, the end of the
    // input or an error means the peer has gone.
    char sink[512];
    long got;
    do {
      got = recv_now(fd, sink, sizeof sink);
    } while (got > 0);
    if (got == 0 || got == kFailed || event.hung_up) return drop(fd);
  }
  if (event.writable) flush(fd, it->second);
}

void EventStreams::take(Incoming in) {
  auto& [fd, subscription] = in;
  if (!loop_.poller().add(fd)) {
    hub_->unsubscribe(subscription);
    close_socket(fd);
    // This socket never enters streams_, so drop() cannot count it out.
    return loop_.gone();
  }
  streams_[fd] = Stream{std::move(subscription), {}, next_order_++, false};
  // order grows with each stream taken, so the lowest is the oldest: with max_streams at 32, the
  // 33rd stream pushes out the one that came first.
  while (streams_.size() > options_.max_streams) {
    auto oldest = streams_.begin();
    for (auto it = streams_.begin(); it != streams_.end(); ++it)
      if (it->second.order < oldest->second.order) oldest = it;
    drop(oldest->first);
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
    // Only added when nothing is unsent, so it cannot land in the middle of a half-written event
    // or pile up on a slow stream.
    if (it->second.unsent.empty()) it->second.unsent = kHeartbeat;
    flush(fd, it->second);
  }
}

void EventStreams::flush(Socket fd, Stream& stream) {
  while (!stream.unsent.empty()) {
    long n = send_now(fd, stream.unsent.data(), stream.unsent.size());
    if (n == kWouldBlock) break;
    // drop() destroys the entry that stream refers to, so nothing may use it afterwards.
    if (n <= 0) return drop(fd);
    stream.unsent.erase(0, static_cast<std::size_t>(n));
  }
  // Measured after writing, so only what the socket did not take counts against the limit.
  if (stream.unsent.size() > options_.max_unsent) return drop(fd);
  bool waiting = !stream.unsent.empty();
  // The poller is told only when the state flips, and watches for writability only while bytes are
  // left.
  if (waiting != stream.waiting_to_write) {
    loop_.poller().change(fd, waiting);
    stream.waiting_to_write = waiting;
  }
}

void EventStreams::drop(Socket fd) {
  auto it = streams_.find(fd);
  if (it == streams_.end()) return;
  // Removed from the poller before closing, since the system may give a closed descriptor's number
  // to a new connection.
  loop_.poller().remove(fd);
  close_socket(fd);
  hub_->unsubscribe(it->second.subscription);
  streams_.erase(it);
  loop_.gone();
}

}  // namespace tallyroot::host
