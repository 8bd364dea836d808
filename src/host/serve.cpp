#include "host/serve.hpp"

#include <httplib.h>
#include <signal.h>
#include <sys/random.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "host/assets.hpp"
#include "host/csp.hpp"

namespace tallyroot::host {

namespace {

constexpr const char* kTokenHeader = "X-Tallyroot-Token";
constexpr auto kKeepAliveEvery = std::chrono::seconds(15);

bool same_token(const std::string& given, const std::string& token) {
  // Constant time in the token's length, so timing tells nothing about it.
  if (given.size() != token.size()) return false;
  unsigned char diff = 0;
  for (size_t i = 0; i < token.size(); ++i) diff |= static_cast<unsigned char>(given[i] ^ token[i]);
  return diff == 0;
}

// The Host header must name the loopback address (any port, so that an SSH
// tunnel to another local port still works); anything else may be a foreign
// site reaching us through DNS rebinding.
bool loopback_host(const std::string& host) {
  std::string name = host;
  if (!name.empty() && name.front() == '[') {
    auto close = name.find(']');
    if (close == std::string::npos) return false;
    std::string rest = name.substr(close + 1);
    if (!rest.empty() && rest.front() != ':') return false;
    name = name.substr(0, close + 1);
  } else if (auto colon = name.rfind(':'); colon != std::string::npos) {
    std::string port = name.substr(colon + 1);
    if (port.empty() || port.find_first_not_of("0123456789") != std::string::npos) return false;
    name = name.substr(0, colon);
  }
  for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name == "127.0.0.1" || name == "localhost" || name == "[::1]";
}

bool accepts_brotli(const httplib::Request& req) {
  // "gzip, deflate, br;q=0.5": br with a q-value above 0.
  std::string accept = req.get_header_value("Accept-Encoding");
  size_t pos = 0;
  while (pos < accept.size()) {
    size_t end = accept.find(',', pos);
    if (end == std::string::npos) end = accept.size();
    std::string item = accept.substr(pos, end - pos);
    pos = end + 1;
    size_t semi = item.find(';');
    std::string name = item.substr(0, semi);
    name.erase(0, name.find_first_not_of(" \t"));
    name.erase(name.find_last_not_of(" \t") + 1);
    if (name != "br") continue;
    if (semi == std::string::npos) return true;
    size_t q = item.find("q=", semi);
    return q == std::string::npos || std::strtod(item.c_str() + q + 2, nullptr) > 0.0;
  }
  return false;
}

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

void refuse(httplib::Response& res, int status, const std::string& text) {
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

std::string bridge_script(const std::string& token) {
  std::string text(host_script("serve-bridge").text);
  const std::string mark = "@TOKEN@";
  auto at = text.find(mark);
  if (at != std::string::npos) text.replace(at, mark.size(), token);
  return text;
}

}  // namespace

std::string make_token() {
  unsigned char bytes[32];
  size_t got = 0;
  while (got < sizeof bytes) {
    ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      std::perror("tallyroot: getrandom");
      std::abort();
    }
    got += static_cast<size_t>(n);
  }
  static const char* hex = "0123456789abcdef";
  std::string token;
  for (unsigned char b : bytes) {
    token += hex[b >> 4];
    token += hex[b & 15];
  }
  return token;
}

BrowserServer::BrowserServer(Dispatch dispatch, std::shared_ptr<EventHub> hub, std::string token)
    : hub_(std::move(hub)), token_(std::move(token)), server_(std::make_unique<httplib::Server>()) {
  // Commands run one at a time, as they do on the window's event thread.
  auto lock = std::make_shared<std::mutex>();
  dispatch_ = [lock, dispatch = std::move(dispatch)](std::string_view c, std::string_view a) {
    std::lock_guard guard(*lock);
    return dispatch(c, a);
  };
  routes();
}

BrowserServer::~BrowserServer() { stop(); }

void BrowserServer::routes() {
  httplib::Server& svr = *server_;
  svr.set_payload_max_length(kMaxBody);
  svr.set_keep_alive_max_count(1000);

  svr.set_pre_routing_handler([](const httplib::Request& req, httplib::Response& res) {
    if (!loopback_host(req.get_header_value("Host"))) {
      refuse(res, 403, "Tallyroot answers only under the address 127.0.0.1");
      return httplib::Server::HandlerResponse::Handled;
    }
    return httplib::Server::HandlerResponse::Unhandled;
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

  svr.Post("/bridge/invoke", [this](const httplib::Request& req, httplib::Response& res) {
    if (!same_token(req.get_header_value(kTokenHeader), token_)) return refuse(res, 403, "token missing or wrong");
    Reply reply = dispatch_request(dispatch_, req.body);
    common_headers(res);
    res.set_header("Cache-Control", "no-store");
    send(res, std::make_shared<const std::string>(reply_envelope(reply)), "application/json");
  });

  svr.Get("/bridge/events", [this](const httplib::Request& req, httplib::Response& res) {
    if (!same_token(req.get_param_value("token"), token_)) return refuse(res, 403, "token missing or wrong");
    // Subscribed here, before any byte of the answer goes out: once the page
    // has seen "ready", no later event can pass it by.
    auto sub = hub_->subscribe();
    common_headers(res);
    res.set_header("Cache-Control", "no-store");
    auto hub = hub_;
    auto first = std::make_shared<bool>(true);
    // Without a length and not chunked: the library sends it unencoded, and
    // the stream ends when the connection closes.
    res.set_content_provider(
        "text/event-stream",
        [sub, first](size_t, httplib::DataSink& sink) {
          if (*first) {
            *first = false;
            std::string hello = EventHub::format("ready", "{}");
            return sink.write(hello.data(), hello.size());
          }
          auto text = sub->next(kKeepAliveEvery);
          if (sub->closed()) {
            sink.done();
            return true;
          }
          if (!text) return sink.write(": keep-alive\n\n", 14);
          return sink.write(text->data(), text->size());
        },
        [hub, sub](bool) { hub->unsubscribe(sub); });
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

  svr.set_error_handler([](const httplib::Request&, httplib::Response& res) {
    if (res.status == 413) {
      common_headers(res);
      res.set_content("request body too large\n", "text/plain; charset=utf-8");
    }
  });
}

bool BrowserServer::bind(int port, std::string* error) {
  if (port < 0 || port > 65535) {
    if (error) *error = "port must be between 0 and 65535";
    return false;
  }
  if (port == 0) {
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ > 0) return true;
  } else if (server_->bind_to_port("127.0.0.1", port)) {
    port_ = port;
    return true;
  }
  if (error) *error = std::string("cannot listen on 127.0.0.1:") + std::to_string(port) + ": " + std::strerror(errno);
  return false;
}

std::string BrowserServer::address() const {
  return "http://127.0.0.1:" + std::to_string(port_) + "/?token=" + token_;
}

void BrowserServer::run() { server_->listen_after_bind(); }

void BrowserServer::stop() {
  hub_->close();
  server_->stop();
}

int run_serve(int port, Dispatch dispatch, std::shared_ptr<EventHub> hub) {
  // SIGINT and SIGTERM are taken by a thread of their own, so the server can stop cleanly.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  signal(SIGPIPE, SIG_IGN);

  BrowserServer server(std::move(dispatch), std::move(hub), make_token());
  std::string error;
  if (!server.bind(port, &error)) {
    std::fprintf(stderr, "fout bij het starten van Tallyroot: %s\n", error.c_str());
    return 1;
  }
  std::printf("Tallyroot is ready at %s\n", server.address().c_str());
  std::printf("Open that address in a browser on this machine (or through an SSH tunnel); Ctrl+C stops it.\n");
  std::fflush(stdout);

  std::thread waiter([&] {
    int sig = 0;
    sigwait(&signals, &sig);
    server.stop();
  });
  server.run();
  // run() also ends when listening fails; wake the waiter in that case.
  pthread_kill(waiter.native_handle(), SIGTERM);
  waiter.join();
  return 0;
}

}  // namespace tallyroot::host
