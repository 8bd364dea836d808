#include "host/serve.hpp"

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

#include "host/app_info.hpp"
#include "host/assets.hpp"
#include "host/csp.hpp"
#include "host/guarded_server.hpp"
#include "host/request_checks.hpp"
#include "host/serve_system.hpp"

namespace tallyroot::host {

namespace {

void common_headers(httplib::Response& res) {
  res.set_header("X-Content-Type-Options", "nosniff");
  res.set_header("Referrer-Policy", "no-referrer");
  res.set_header("X-Frame-Options", "DENY");
  res.set_header("Cross-Origin-Resource-Policy", "same-origin");
}

// Sends a body through a content provider: the library then sends it exactly
// as given (it compresses only bodies it holds itself).
void send(httplib::Response& res, std::shared_ptr<const std::string> body, const std::string& type) {
  size_t size = body->size();
  res.set_content_provider(size, type, [body](size_t offset, size_t length, httplib::DataSink& sink) {
    return sink.write(body->data() + offset, length);
  });
}

void send_static(httplib::Response& res, const unsigned char* data, size_t size, const std::string& type) {
  res.set_content_provider(size, type, [data](size_t offset, size_t length, httplib::DataSink& sink) {
    return sink.write(reinterpret_cast<const char*>(data) + offset, length);
  });
}

// Ends the connection after the answer, except for "not found": the rest of
// a refused request may still be on its way.
void refuse(httplib::Response& res, int status, const std::string& text) {
  if (status != 404) GuardedServer::context().close = true;
  res.status = status;
  common_headers(res);
  res.set_header("Cache-Control", "no-store");
  send(res, std::make_shared<const std::string>(text + "\n"), "text/plain; charset=utf-8");
}

// index.html with the bridge script of this mode placed before the page's own scripts.
std::string page_with_bridge(const std::string& token) {
  std::string html = decompress(*find_asset("/index.html"));
  std::string tag = "<script src=\"./host-bridge.js?token=" + token + "\"></script>";
  size_t at = html.find("<script");
  if (at == std::string::npos) {
    at = html.find("</head>");
    if (at == std::string::npos) at = 0;
  }
  html.insert(at, tag);
  return html;
}

// The bridge script with this run's token and the system the page runs on filled in.
std::string bridge_script(const std::string& token) {
  std::string text(host_script("serve-bridge").text);
  for (auto [mark, value] : {std::pair<std::string_view, std::string_view>{"@TOKEN@", token},
                             {"@PLATFORM@", kPagePlatform}}) {
    auto at = text.find(mark);
    if (at != std::string::npos) text.replace(at, mark.size(), value);
  }
  return text;
}

}  // namespace

std::string make_token() {
  unsigned char bytes[32];
  fill_random(bytes, sizeof bytes);
  static const char* hex = "0123456789abcdef";
  std::string token;
  for (unsigned char b : bytes) {
    token += hex[b >> 4];
    token += hex[b & 15];
  }
  return token;
}

namespace {

GuardedServer::Options server_options() {
  GuardedServer::Options o;
  o.gate.max_waiting = waiting_limit();
  return o;
}

}  // namespace

BrowserServer::BrowserServer(Dispatch dispatch, std::shared_ptr<EventHub> hub, std::string token)
    : hub_(std::move(hub)), token_(std::move(token)) {
  // Requests that carry the token go first; the handlers check it properly.
  server_ = std::make_unique<GuardedServer>(hub_, server_options(), [token = token_](std::string_view head) {
    return head.find(token) != std::string_view::npos;
  });
  // Commands run one at a time, as they do on the window's event thread;
  // those that may take long run beside them, each on its own worker.
  lanes_ = std::make_shared<Lanes>();
  cancel_ = [dispatch] { dispatch("cancel_scan", "{}"); };
  dispatch_ = [lanes = lanes_, dispatch = std::move(dispatch)](std::string_view c, std::string_view a) {
    // Announced before the wait: a newer filter stops an older one's pass.
    const ArrivingCommand arriving(c, a);
    if (!runs_apart(c)) {
      std::lock_guard guard(lanes->order);
      return dispatch(c, a);
    }
    {
      std::lock_guard guard(lanes->mutex);
      if (lanes->stopped) return Reply{false, std::string(kCancelledOpen)};
      ++lanes->apart;
    }
    Reply reply = dispatch(c, a);
    {
      std::lock_guard guard(lanes->mutex);
      --lanes->apart;
    }
    lanes->ended.notify_all();
    return reply;
  };
  routes();
}

BrowserServer::~BrowserServer() { stop(); }

void BrowserServer::routes() {
  GuardedServer& svr = *server_;
  svr.set_payload_max_length(kMaxBody);
  svr.set_keep_alive_max_count(1000);
  // What the answers announce; a connection that has shown the token may
  // in fact stay longer (see ConnectionGate).
  svr.set_keep_alive_timeout(2);

  // Host, token and declared length are checked from the head, before any
  // body is read, also when the client waits for "100 Continue".
  svr.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
    if (auto refusal = refusal_before_body(req, token_, kMaxBody)) {
      refuse(res, refusal->status, refusal->text);
      return httplib::Server::HandlerResponse::Handled;
    }
    GuardedServer::context().trusted = carries_token(req, token_);
    return httplib::Server::HandlerResponse::Unhandled;
  });
  svr.set_expect_100_continue_handler([this](const httplib::Request& req, httplib::Response& res) {
    if (auto refusal = refusal_before_body(req, token_, kMaxBody)) {
      refuse(res, refusal->status, refusal->text);
      return refusal->status;
    }
    return 100;
  });

  const std::string csp = content_security_policy(BridgeMode::serve);
  auto page = std::make_shared<const std::string>(page_with_bridge(token_));
  auto bridge = std::make_shared<const std::string>(bridge_script(token_));

  auto serve_page = [this, csp, page](const httplib::Request& req, httplib::Response& res) {
    if (!same_token(req.get_param_value("token"), token_)) {
      refuse(res, 403, "Open the address that `tallyroot --serve` printed: it carries this run's access token.");
      return;
    }
    common_headers(res);
    res.set_header("Content-Security-Policy", csp);
    res.set_header("Cache-Control", "no-store");
    send(res, page, "text/html; charset=utf-8");
  };
  svr.Get("/", serve_page);
  svr.Get("/index.html", serve_page);

  svr.Get("/host-bridge.js", [this, bridge](const httplib::Request& req, httplib::Response& res) {
    if (!same_token(req.get_param_value("token"), token_)) return refuse(res, 403, "token missing or wrong");
    common_headers(res);
    res.set_header("Cache-Control", "no-store");
    send(res, bridge, "text/javascript; charset=utf-8");
  });

  // The token was checked before the body; the body is read here, up to kMaxBody
  // whether it comes with a length or in chunks.
  svr.Post(kInvokePath, [this](const httplib::Request&, httplib::Response& res, const httplib::ContentReader& read) {
    std::string body;
    bool too_large = false;
    bool complete = read([&](const char* data, size_t length) {
      if (body.size() + length > kMaxBody) {
        too_large = true;
        return false;
      }
      body.append(data, length);
      return true;
    });
    if (too_large) return refuse(res, 413, "request body too large");
    if (!complete) return refuse(res, 400, "request body incomplete");
    auto answer = std::make_shared<const std::string>(dispatch_body(dispatch_, body));
    common_headers(res);
    res.set_header("Cache-Control", "no-store");
    send(res, answer, "application/json");
  });

  svr.Get("/bridge/events", [this](const httplib::Request& req, httplib::Response& res) {
    if (!same_token(req.get_param_value("token"), token_)) return refuse(res, 403, "token missing or wrong");
    // Subscribed here, before any byte of the answer goes out: once the page
    // has seen "ready", no later event can pass it by. After this answer the
    // connection goes to the event streams, which write the events.
    auto sub = hub_->subscribe();
    GuardedServer::context().stream = sub;
    common_headers(res);
    res.set_header("Cache-Control", "no-store");
    auto hello = std::make_shared<const std::string>(EventHub::format("ready", "{}"));
    // Without a length and not chunked: the library sends it unencoded, and
    // the stream ends when the connection closes.
    res.set_content_provider("text/event-stream", [hello](size_t, httplib::DataSink& sink) {
      bool ok = sink.write(hello->data(), hello->size());
      sink.done();
      return ok;
    });
  });

  svr.Get(R"(/.*)", [](const httplib::Request& req, httplib::Response& res) {
    const Asset* asset = req.path == "/" ? nullptr : find_asset(req.path);
    if (!asset) return refuse(res, 404, "not found");
    common_headers(res);
    res.set_header("Vary", "Accept-Encoding");
    bool hashed = req.path.rfind("/assets/", 0) == 0;
    res.set_header("Cache-Control", hashed ? "public, max-age=31536000, immutable" : "no-cache");
    std::string type(asset->content_type);
    if (accepts_brotli(req)) {
      res.set_header("Content-Encoding", "br");
      send_static(res, asset->brotli, asset->brotli_size, type);
    } else {
      send(res, std::make_shared<const std::string>(decompress(*asset)), type);
    }
  });

  // The library's own refusals (a broken request line, say) get a text too.
  svr.set_error_handler([](const httplib::Request&, httplib::Response& res) {
    if (!res.body.empty() || res.content_provider_) return;
    common_headers(res);
    res.set_content(res.status == 413 ? "request body too large\n" : "bad request\n", "text/plain; charset=utf-8");
  });
}

bool BrowserServer::bind(int port, std::string* error) {
  if (port < 0 || port > 65535) {
    if (error) *error = "port must be between 0 and 65535";
    return false;
  }
  clear_socket_error();
  if (server_->bind_loopback(port, &port_)) return true;
  if (error) *error = std::string("cannot listen on 127.0.0.1:") + std::to_string(port) + ": " + socket_error_text();
  return false;
}

std::string BrowserServer::address() const {
  return "http://127.0.0.1:" + std::to_string(port_) + "/?token=" + token_;
}

void BrowserServer::run() { server_->serve(); }

void BrowserServer::stop() {
  {
    // A worker still waiting for a long command would hold up the end:
    // cancel it (its page is told so), and again should one have begun just
    // after the cancel.
    std::unique_lock lock(lanes_->mutex);
    lanes_->stopped = true;
    while (lanes_->apart > 0) {
      lock.unlock();
      cancel_();
      lock.lock();
      lanes_->ended.wait_for(lock, std::chrono::milliseconds(50), [&] { return lanes_->apart == 0; });
    }
  }
  hub_->close();
  server_->stop_serving();
}

std::size_t BrowserServer::waiting_connections() const { return server_->waiting_connections(); }
std::size_t BrowserServer::open_streams() const { return server_->open_streams(); }

int run_serve(int port, Dispatch dispatch, std::shared_ptr<EventHub> hub, const ServeStarted& started) {
  take_stop_requests();

  BrowserServer server(std::move(dispatch), std::move(hub), make_token());
  std::string error;
  if (!server.bind(port, &error)) {
    std::fprintf(stderr, "%s: %s\n", kStartFailure, error.c_str());
    return 1;
  }
  std::printf("Tallyroot is ready at %s\n", server.address().c_str());
  std::printf("Open that address in a browser on this machine (or through an SSH tunnel); Ctrl+C stops it.\n");
  std::fflush(stdout);
  if (started) started(server.address());

  std::thread waiter([&] {
    wait_for_stop();
    server.stop();
  });
  server.run();
  // run() also ends when listening fails; wake the waiter in that case.
  request_stop();
  waiter.join();
  return 0;
}

}  // namespace tallyroot::host
