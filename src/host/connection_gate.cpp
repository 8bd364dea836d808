/*
 * Sockets enter through admit() or linger(), which post them to the poll loop; its callbacks then
 * work on held_ without a lock, as they run on one thread. Bytes collect in a socket's buffer
 * until the head is complete, and hand_over() passes both to ready_. Otherwise the gate closes the
 * socket: when the peer goes, the deadline passes, room runs out or the gate stops. A head that
 * grows too large is answered with 431 and its socket lingers in the same map.
 */
#include "host/connection_gate.hpp"

namespace tallyroot::host {

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char kHeadTooLarge[] =
    "HTTP/1.1 431 Request Header Fields Too Large\r\nConnection: close\r\nContent-Length: 0\r\n\r\n";

}  // namespace

// Looks at the whole buffer, so an empty line split over two reads is still found. Bare line feeds
// count as well.
bool head_complete(std::string_view buffer) {
  return buffer.find("\r\n\r\n") != std::string_view::npos || buffer.find("\n\n") != std::string_view::npos;
}

// Deadlines are looked at this often; they need no more precision.
constexpr std::chrono::milliseconds kSweep{100};

ConnectionGate::ConnectionGate(Options options, Ready ready)
    : options_(options), ready_(std::move(ready)), loop_(kSweep) {
  loop_.start({
      .take = [this](Incoming&& in) { hold(std::move(in)); },
      .event = [this](const SocketPoller::Event& event) { on_readable(event.socket); },
      .woken = nullptr,
      .tick = [this] { sweep(Clock::now()); },
      .finish =
          [this] {
            for (auto& [fd, held] : held_) close_socket(fd);
            held_.clear();
          },
      .refuse = [](Incoming&& in) { close_socket(in.fd); },
  });
}

ConnectionGate::~ConnectionGate() { stop(); }

void ConnectionGate::admit(Socket fd, std::string carried, bool trusted) {
  loop_.post({fd, std::move(carried), trusted, false});
}

void ConnectionGate::linger(Socket fd) {
  shutdown_send(fd);
  loop_.post({fd, {}, false, true});
}

void ConnectionGate::stop() { loop_.stop(); }

std::size_t ConnectionGate::waiting() const { return loop_.count(); }

void ConnectionGate::hold(Incoming in) {
  Held held;
  held.order = next_order_++;
  held.trusted = in.trusted;
  held.buffer = std::move(in.carried);
  held.deadline = Clock::now() + (in.trusted ? options_.trusted_idle : options_.head_timeout);
  if (in.linger) {
    held.lingering = true;
    held.deadline = Clock::now() + options_.linger;
  }
  if (!loop_.poller().add(in.fd)) {
    close_socket(in.fd);
    return loop_.gone();
  }
  // Carried bytes may already hold a whole request, and the peer may send nothing more to wake the
  // loop. The entry must be in held_ first, because hand_over() looks it up.
  bool ready = !held.lingering && head_complete(held.buffer);
  held_.emplace(in.fd, std::move(held));
  if (ready) return hand_over(in.fd);
  // Runs after the insert, so the newcomer counts and can itself be the one closed, for instance
  // when it is untrusted and all the others are trusted.
  evict_if_full();
}

void ConnectionGate::on_readable(Socket fd) {
  auto it = held_.find(fd);
  if (it == held_.end()) return;
  Held& held = it->second;
  char chunk[16384];
  while (true) {
    long n = recv_now(fd, chunk, sizeof chunk);
    if (n == kWouldBlock) return;
    if (n <= 0) return close_held(fd);  // the peer has gone
    if (held.lingering) continue;
    held.buffer.append(chunk, static_cast<std::size_t>(n));
    if (head_complete(held.buffer)) return hand_over(fd);
    if (held.buffer.size() > options_.max_head) {
      (void)send_now(fd, kHeadTooLarge, sizeof kHeadTooLarge - 1);
      shutdown_send(fd);
      return start_lingering(held);
    }
    // A first request is given its time from its first byte on; a trusted
    // connection that starts a request gets the same short time to finish it.
    if (held.trusted) {
      // Clearing the flag moves the deadline only once, so later bytes cannot stretch it. It also
      // makes the connection go before trusted ones in an eviction.
      held.trusted = false;
      held.deadline = Clock::now() + options_.head_timeout;
    }
  }
}

void ConnectionGate::start_lingering(Held& held) {
  held.lingering = true;
  held.buffer.clear();
  held.buffer.shrink_to_fit();
  held.deadline = Clock::now() + options_.linger;
}

void ConnectionGate::hand_over(Socket fd) {
  auto it = held_.find(fd);
  std::string head = std::move(it->second.buffer);
  bool trusted = it->second.trusted;
  held_.erase(it);
  // The gate lets go of the socket completely before ready_ runs, since the callback owns it from
  // then on.
  loop_.poller().remove(fd);
  loop_.gone();
  ready_(fd, std::move(head), trusted);
}

void ConnectionGate::close_held(Socket fd) {
  loop_.poller().remove(fd);
  close_socket(fd);
  held_.erase(fd);
  loop_.gone();
}

// The connection that goes when too many wait: a lingering one, else the
// oldest untrusted one, else the oldest.
void ConnectionGate::evict_if_full() {
  while (held_.size() > options_.max_waiting) {
    Socket victim{};
    // Worse than the real ranks 0 to 2, so the first entry is taken whatever it is. With a trusted
    // order 1 and untrusted orders 5 and 3, order 3 goes.
    int rank = 3;
    std::uint64_t order = 0;
    for (const auto& [fd, held] : held_) {
      int r = held.lingering ? 0 : held.trusted ? 2 : 1;
      if (r < rank || (r == rank && held.order < order)) {
        victim = fd;
        rank = r;
        order = held.order;
      }
    }
    close_held(victim);
  }
}

void ConnectionGate::sweep(Clock::time_point now) {
  // Collected first because close_held() erases from held_, which would invalidate the iterator of
  // a loop over it.
  std::vector<Socket> expired;
  for (const auto& [fd, held] : held_)
    if (held.deadline <= now) expired.push_back(fd);
  for (Socket fd : expired) close_held(fd);
}

}  // namespace tallyroot::host
