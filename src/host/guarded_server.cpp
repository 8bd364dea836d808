#include "host/guarded_server.hpp"

#include "host/connection_stream.hpp"

namespace tallyroot::host {

namespace {

thread_local RequestContext* current_context = nullptr;

// The accept loop hands each connection on at once; nothing waits there.
class HandOn : public httplib::TaskQueue {
 public:
  void enqueue(std::function<void()> fn) override { fn(); }
  void shutdown() override {}
};

}  // namespace

GuardedServer::GuardedServer(std::shared_ptr<EventHub> hub, Options options,
                             std::function<bool(std::string_view)> urgent)
    : options_(options),
      urgent_(std::move(urgent)),
      gate_(options.gate, [this](Socket fd, std::string head, bool trusted) { enqueue(fd, std::move(head), trusted); }),
      streams_(std::move(hub), options.streams) {
  new_task_queue = [] { return new HandOn; };
  // No second server may share the port (see listening_socket_options).
  set_socket_options([](socket_t sock) { listening_socket_options(static_cast<Socket>(sock)); });
  set_read_timeout(std::chrono::duration_cast<std::chrono::seconds>(options.read_timeout).count());
  set_write_timeout(std::chrono::duration_cast<std::chrono::seconds>(options.write_timeout).count());
  // Every answer but "not found" to a request that was refused or broken
  // ends its connection; so does an event stream, which has no length.
  set_post_routing_handler([](const httplib::Request&, httplib::Response& res) {
    RequestContext& c = context();
    if (res.status >= 400 && res.status != 404) c.close = true;
    if (c.close || c.stream) {
      res.headers.erase("Keep-Alive");
      res.headers.erase("Connection");
      res.set_header("Connection", "close");
    }
  });
  for (std::size_t i = 0; i < options_.workers; ++i) workers_.emplace_back([this] { work(); });
}

GuardedServer::~GuardedServer() {
  stop_serving();
  for (auto& t : workers_)
    if (t.joinable()) t.join();
}

bool GuardedServer::bind_loopback(int port, int* bound) {
  int got = port == 0 ? bind_to_any_port("127.0.0.1") : (bind_to_port("127.0.0.1", port) ? port : -1);
  if (got <= 0) return false;
  // The library listens with a backlog of 5; a burst of connections from
  // elsewhere would then keep the page's own waiting for a retry.
  listen_longer(static_cast<Socket>(svr_sock_.load()));
  *bound = got;
  return true;
}

void GuardedServer::serve() {
  listen_after_bind();
  stop_serving();
}

void GuardedServer::stop_serving() {
  stop();
  // The library's stop() does nothing before its accept loop has begun, so a
  // stop that comes between the bind and serve() would be lost: the
  // listening socket is closed here as well, and a loop begun after that
  // ends at once.
  const socket_t listening = svr_sock_.exchange(INVALID_SOCKET);
  if (listening != INVALID_SOCKET) {
    shutdown_both(static_cast<Socket>(listening));
    close_socket(static_cast<Socket>(listening));
  }
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    stopping_ = true;
    for (Socket fd : busy_) shutdown_both(fd);  // ends a worker's wait on its socket
    for (auto* queue : {&urgent_jobs_, &jobs_}) {
      for (auto& job : *queue) close_socket(job.fd);
      queue->clear();
    }
  }
  wake_.notify_all();
  gate_.stop();
  streams_.stop();
}

RequestContext& GuardedServer::context() {
  static thread_local RequestContext outside;  // a handler run in a test, outside a worker
  return current_context ? *current_context : outside;
}

bool GuardedServer::process_and_close_socket(socket_t sock) {
  prepare_connection(static_cast<Socket>(sock));
  gate_.admit(static_cast<Socket>(sock));
  return true;
}

void GuardedServer::enqueue(Socket fd, std::string head, bool trusted) {
  {
    std::lock_guard lock(mutex_);
    if (stopping_) {
      close_socket(fd);
      return;
    }
    bool first = trusted || (urgent_ && urgent_(head));
    (first ? urgent_jobs_ : jobs_).push_back({fd, std::move(head), trusted});
  }
  wake_.notify_one();
}

void GuardedServer::work() {
  while (true) {
    Job job;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !urgent_jobs_.empty() || !jobs_.empty(); });
      if (stopping_) return;
      auto& queue = urgent_jobs_.empty() ? jobs_ : urgent_jobs_;
      job = std::move(queue.front());
      queue.pop_front();
      busy_.insert(job.fd);
    }
    serve_one(std::move(job));
  }
}

void GuardedServer::serve_one(Job job) {
  RequestContext context;
  current_context = &context;
  ConnectionStream stream(job.fd, std::move(job.head), options_.read_timeout, options_.write_timeout);
  bool closed = false;
  bool ok = process_request(stream, false, closed, nullptr);
  current_context = nullptr;
  {
    std::lock_guard lock(mutex_);
    busy_.erase(job.fd);
    if (stopping_) ok = false;
  }
  // A stream whose answer could not be written is dropped there at once.
  if (context.stream) return streams_.add(job.fd, std::move(context.stream));
  if (context.close && ok) return gate_.linger(job.fd);
  if (!ok || closed || context.close) return close_socket(job.fd);
  gate_.admit(job.fd, stream.take_rest(), context.trusted);
}

}  // namespace tallyroot::host
