#pragma once
// One thread that watches sockets for its owner (SocketPoller: epoll on
// Linux, WSAPoll on Windows). Other threads hand it items (a socket and what
// goes with it), which the thread takes over at its next wake; the owner's
// handlers run on the thread for each item taken, for each socket event, after
// every wake and on a tick every period. The loop counts the items handed in
// until the owner says each one has gone, so that the count can be read from
// any thread.

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "host/socket_poller.hpp"

namespace tallyroot::host {

template <class Item>
class PollLoop {
 public:
  struct Handlers {
    std::function<void(Item&&)> take;                       // an item handed in, now the thread's
    std::function<void(const SocketPoller::Event&)> event;  // one watched socket's event
    std::function<void()> woken;                            // after a wake, once the items are taken
    std::function<void()> tick;                             // every period
    std::function<void()> finish;                           // the last round is over: close what is held
    std::function<void(Item&&)> refuse;  // an item the stopped loop will not take (any thread)
  };

  explicit PollLoop(std::chrono::milliseconds period) : period_(period) {}
  ~PollLoop() { stop(); }
  PollLoop(const PollLoop&) = delete;
  PollLoop& operator=(const PollLoop&) = delete;

  // Starts the thread; the handlers may use all of the owner from then on.
  void start(Handlers handlers) {
    handlers_ = std::move(handlers);
    thread_ = std::thread([this] { run(); });
  }

  // The thread's own: its handlers add, change and remove sockets here.
  SocketPoller& poller() { return poller_; }

  // Any thread.
  void wake() { poller_.wake(); }

  // Hands `item` to the thread, counted; once stopped, refuses it instead.
  void post(Item item) {
    bool taken = false;
    {
      std::lock_guard lock(mutex_);
      if (!stopped_) {
        incoming_.push_back(std::move(item));
        ++count_;
        taken = true;
      }
    }
    if (!taken) return handlers_.refuse(std::move(item));
    poller_.wake();
  }

  // One counted item has gone (closed, or handed on). The thread only.
  void gone() {
    std::lock_guard lock(mutex_);
    --count_;
  }

  // Items handed in and not gone yet.
  std::size_t count() const {
    std::lock_guard lock(mutex_);
    return count_;
  }

  // Ends the thread after its round (its `finish` closes what it holds) and
  // refuses what was handed in after its last look. Any thread but the loop's.
  void stop() {
    {
      std::lock_guard lock(mutex_);
      if (stopped_) return;
      stopped_ = true;
    }
    poller_.wake();
    if (thread_.joinable()) thread_.join();
    std::vector<Item> left;
    {
      std::lock_guard lock(mutex_);
      left.swap(incoming_);
      count_ = 0;
    }
    for (Item& item : left) handlers_.refuse(std::move(item));
  }

 private:
  using Clock = std::chrono::steady_clock;

  void run() {
    std::vector<SocketPoller::Event> events;
    auto next_tick = Clock::now() + period_;
    while (true) {
      const long long wait = std::chrono::duration_cast<std::chrono::milliseconds>(next_tick - Clock::now()).count();
      const bool woken = poller_.wait(events, static_cast<int>(std::clamp<long long>(wait, 0, period_.count())));
      for (const SocketPoller::Event& event : events) handlers_.event(event);
      if (woken) {
        std::vector<Item> batch;
        {
          std::lock_guard lock(mutex_);
          if (stopped_) break;
          batch.swap(incoming_);
        }
        for (Item& item : batch) handlers_.take(std::move(item));
        if (handlers_.woken) handlers_.woken();
      }
      if (Clock::now() >= next_tick) {
        handlers_.tick();
        next_tick = Clock::now() + period_;
      }
    }
    handlers_.finish();
  }

  const std::chrono::milliseconds period_;
  Handlers handlers_;
  SocketPoller poller_;
  std::thread thread_;

  mutable std::mutex mutex_;  // incoming_, stopped_, count_
  std::vector<Item> incoming_;
  bool stopped_ = false;
  std::size_t count_ = 0;
};

}  // namespace tallyroot::host
