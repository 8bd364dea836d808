// The browser mode over real HTTP on 127.0.0.1: the page, the assets, the
// bridge, and the refusals that keep other sites and users out.

#include <gtest/gtest.h>
#include <httplib.h>

#include <nlohmann/json.hpp>

#include <atomic>
#include <mutex>
#include <thread>

#include "host/app_info.hpp"
#include "host/assets.hpp"
#include "host/csp.hpp"
#include "host/serve.hpp"
#include "host/tests/serve_fixture.hpp"

using nlohmann::json;
using namespace tallyroot::host;
using tallyroot::Reply;

namespace {

using serve_test::ServeFixture;
using Serve = ServeFixture;

// 64 lowercase hex digits make 256 bits. The search for a character outside that set must come
// back empty, so an uppercase digit would fail too, and two tokens made in a row must differ.
TEST(Token, IsLongRandomAndHex) {
  std::string a = make_token(), b = make_token();
  EXPECT_EQ(a.size(), 64u);
  EXPECT_EQ(a.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(a, b);
}

// Each row has something wrong with its token or its host, while the posted body is a valid
// command, so a 403 can't come from the body. A second loop then sends the same body with the
// right token under accepted hosts, which shows that the refusals don't simply hit everything.
TEST_F(Serve, RefusesRequestsWithoutTheTokenOrFromAForeignHost) {
  const std::string ok_body = R"({"command":"echo","args":{"id":1}})";
  // As long as the real token and made of a valid hex digit, so neither a length check nor a
  // character check is enough to refuse it.
  const std::string wrong = std::string(token_.size(), '0');
  struct Case {
    const char* what;
    std::string method, path, token, host;
  };
  // The page and event rows carry their token in the query, the bridge rows in a header. An empty
  // token field therefore only means that no header is sent.
  const Case cases[] = {
      {"invoke without token", "POST", "/bridge/invoke", "", host()},
      {"invoke with a wrong token", "POST", "/bridge/invoke", wrong, host()},
      {"invoke with a token prefix", "POST", "/bridge/invoke", token_.substr(0, 10), host()},
      {"invoke from a rebinding site", "POST", "/bridge/invoke", token_, "evil.example:" + std::to_string(server_->port())},
      {"invoke with a look-alike host", "POST", "/bridge/invoke", token_, "127.0.0.1.evil.example"},
      {"invoke without a host", "POST", "/bridge/invoke", token_, ""},
      {"page without token", "GET", "/", "", host()},
      {"page with a wrong token", "GET", "/index.html?token=" + wrong, "", host()},
      {"page from a foreign host", "GET", "/?token=" + token_, "", "evil.example"},
      {"bridge script without token", "GET", "/host-bridge.js", "", host()},
      {"events with a wrong token", "GET", "/bridge/events?token=" + wrong, "", host()},
      {"asset from a foreign host", "GET", "/icon.svg", "", "evil.example"},
  };
  for (const auto& c : cases) {
    httplib::Headers headers = {{"Host", c.host}};
    // Left out altogether when empty, so the rows without a token test a missing header and not an
    // empty one.
    if (!c.token.empty()) headers.emplace("X-Tallyroot-Token", c.token);
    auto res = c.method == "POST" ? client_->Post(c.path.c_str(), headers, ok_body, "application/json")
                                  : client_->Get(c.path.c_str(), headers);
    ASSERT_TRUE(res) << c.what;
    EXPECT_EQ(res->status, 403) << c.what;
    // The page and its bridge script contain the token when served, so a refusal must not give
    // back any part that holds it.
    EXPECT_EQ(res->body.find(token_), std::string::npos) << c.what;
  }
  // The count of commands is still zero after all rows: the token and host are checked before a
  // command is called.
  EXPECT_EQ(calls(), 0u);

  // The host's name counts, not its port or its case: localhost passes with a port that isn't
  // taken from the server, and in capitals without any port.
  for (const std::string& h : {host(), std::string("localhost:9000"), std::string("LOCALHOST")}) {
    auto res = invoke(ok_body, token_, h);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200) << h;
  }
  EXPECT_EQ(calls(), 3u);
}

TEST_F(Serve, RefusesOversizedBodies) {
  // The padding alone is kMaxBody bytes and the JSON around it adds 36, so the body is just over
  // the limit while still being a well-formed command.
  std::string big = R"({"command":"echo","args":{"pad":")" + std::string(BrowserServer::kMaxBody, 'x') + "\"}}";
  auto res = invoke(big, token_, host());
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 413);
  EXPECT_EQ(calls(), 0u);
}

// A failed command and a malformed request both answer with status 200 and carry the failure in
// the body as ok and error. Only the refusals made before the bridge reads the request use other
// statuses.
TEST_F(Serve, InvokeAnswersWithResultsAndErrors) {
  struct Case {
    std::string body;
    json answer;
    bool reaches_command;
  };
  // The first three rows reach the command, also the one without args, which gets an empty object,
  // and the one whose command itself fails. The last three are turned down while the request is
  // being read.
  const Case cases[] = {
      {R"({"command":"echo","args":{"id":7,"name":"é"}})", {{"ok", true}, {"value", {{"id", 7}, {"name", "é"}}}}, true},
      {R"({"command":"echo"})", {{"ok", true}, {"value", json::object()}}, true},
      {R"({"command":"get_view","args":{"id":1}})", {{"ok", false}, {"error", "onbekend"}}, true},
      {R"(not json)", {{"ok", false}, {"error", "ongeldig verzoek: geen JSON-object"}}, false},
      {R"({"args":{}})", {{"ok", false}, {"error", "ongeldig verzoek: command ontbreekt"}}, false},
      {R"({"command":"echo","args":[1]})", {{"ok", false}, {"error", "ongeldig verzoek: args is geen object"}}, false},
  };
  size_t expected_calls = 0;
  for (const auto& c : cases) {
    auto res = invoke(c.body, token_, host());
    ASSERT_TRUE(res) << c.body;
    EXPECT_EQ(res->status, 200);
    // Compared as parsed JSON, so the order of the keys in the answer doesn't matter.
    EXPECT_EQ(json::parse(res->body), c.answer) << c.body;
    EXPECT_EQ(res->get_header_value("Content-Type"), "application/json");
    // Adds 1 for true and 0 for false, which comes to 3 over these rows.
    expected_calls += c.reaches_command;
  }
  EXPECT_EQ(calls(), expected_calls);
}

TEST_F(Serve, ServesThePageWithItsBridgeAndPolicy) {
  auto res = client_->Get(("/?token=" + token_).c_str(), {{"Host", host()}});
  ASSERT_TRUE(res);
  ASSERT_EQ(res->status, 200);
  EXPECT_EQ(res->get_header_value("Content-Security-Policy"), content_security_policy(BridgeMode::serve));
  EXPECT_EQ(res->get_header_value("Referrer-Policy"), "no-referrer");
  // The page's script tag repeats the token in its address, because the bridge script is itself
  // refused without one.
  const std::string tag = "<script src=\"./host-bridge.js?token=" + token_ + "\"></script>";
  size_t at = res->body.find(tag);
  ASSERT_NE(at, std::string::npos);
  // The inserted tag has a src attribute, so this search skips it and finds the first bare script
  // tag of the page.
  EXPECT_LT(at, res->body.find("<script>"));       // before the page's own scripts
  EXPECT_LT(at, res->body.find("</head>"));
  std::string original = decompress(*find_asset("/index.html"));
  // With the tag cut out, what is left must equal the embedded page byte for byte: the server
  // inserts the tag and changes nothing else.
  EXPECT_EQ(res->body.substr(0, at) + res->body.substr(at + tag.size()), original);

  auto script = client_->Get(("/host-bridge.js?token=" + token_).c_str(), {{"Host", host()}});
  ASSERT_TRUE(script);
  EXPECT_EQ(script->status, 200);
  EXPECT_EQ(script->get_header_value("Content-Type"), "text/javascript; charset=utf-8");
  EXPECT_NE(script->body.find("\"" + token_ + "\""), std::string::npos);
  // A placeholder still present would mean the script went out without its value filled in.
  EXPECT_EQ(script->body.find("@TOKEN@"), std::string::npos);
  // The system the program runs on, filled in the same way.
  EXPECT_NE(script->body.find(std::string("const PLATFORM = \"") + kPagePlatform + "\""), std::string::npos);
  EXPECT_EQ(script->body.find("@PLATFORM@"), std::string::npos);
  // No dialog of its own: the page shows one in this mode.
  EXPECT_NE(script->body.find("dialogs: \"page\""), std::string::npos);
  EXPECT_EQ(script->body.find("pickFolder"), std::string::npos);
  EXPECT_EQ(script->body.find("pickFile"), std::string::npos);
}

// Assets are stored packed with Brotli. A client that takes only plain bytes gets them unpacked,
// and one that accepts br gets the stored bytes as they are.
TEST_F(Serve, ServesEveryAssetWithItsTypeAndBytes) {
  for (const Asset& a : embedded_assets()) {
    std::string path(a.path);
    auto plain = client_->Get(path.c_str(), {{"Host", host()}, {"Accept-Encoding", "identity"}});
    ASSERT_TRUE(plain) << path;
    if (path == "/index.html") {
      EXPECT_EQ(plain->status, 403);  // the page itself needs the token
      continue;
    }
    EXPECT_EQ(plain->status, 200) << path;
    EXPECT_EQ(plain->get_header_value("Content-Type"), a.content_type) << path;
    EXPECT_FALSE(plain->has_header("Content-Encoding")) << path;
    EXPECT_EQ(plain->body, decompress(a)) << path;

    auto packed = client_->Get(path.c_str(), {{"Host", host()}, {"Accept-Encoding", "gzip, deflate, br"}});
    ASSERT_TRUE(packed) << path;
    EXPECT_EQ(packed->get_header_value("Content-Encoding"), "br") << path;
    // Exactly one such header, although the client offers gzip and deflate as well: bytes that are
    // already packed must not be marked as packed twice.
    EXPECT_EQ(packed->get_header_value_count("Content-Encoding"), 1u) << path;
    EXPECT_EQ(packed->body, std::string(reinterpret_cast<const char*>(a.brotli), a.brotli_size)) << path;
  }
  auto missing = client_->Get("/assets/missing.js", {{"Host", host()}});
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->status, 404);
}

// The reader thread holds the stream open while the test emits. Events go to the streams
// subscribed at that moment, so the test waits for the ready event before it emits anything.
TEST_F(Serve, EventStreamDeliversEveryEventAfterReady) {
  std::atomic<bool> ready{false};
  std::string received;
  std::mutex m;
  httplib::Client events("127.0.0.1", server_->port());
  std::thread reader([&] {
    events.Get(("/bridge/events?token=" + token_).c_str(), {{"Host", host()}, {"Accept-Encoding", "gzip, br"}},
               [&](const char* data, size_t length) {
                 // Both threads use the received text, the test's own thread for its checks at the
                 // end.
                 std::lock_guard lock(m);
                 received.append(data, length);
                 if (received.find("event: ready\n") != std::string::npos) ready = true;
                 // Returning false ends the request, which is what lets the join below return.
                 return received.find("event: scan-done") == std::string::npos;
               });
  });
  // Waits at most 500 times 5 ms, about 2.5 seconds.
  for (int i = 0; i < 500 && !ready; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_TRUE(ready);
  hub_->emit("scan-progress", R"({"files":1,"current":"/a"})");
  hub_->emit("scan-done", R"({"rootId":0,"path":"/a"})");
  reader.join();
  std::lock_guard lock(m);
  EXPECT_NE(received.find("event: scan-progress\ndata: {\"files\":1,\"current\":\"/a\"}\n\n"), std::string::npos)
      << received;
  EXPECT_NE(received.find("event: scan-done\ndata: {\"rootId\":0,\"path\":\"/a\"}\n\n"), std::string::npos);
}

// A stop asked for after the bind but before the accept loop has begun (a
// signal just after the address is printed) still ends the serving.
TEST(ServeStop, AStopBeforeTheAcceptLoopEndsTheServing) {
  BrowserServer server([](std::string_view, std::string_view) { return Reply{false, "onbekend"}; },
                       std::make_shared<EventHub>(), "t");
  std::string error;
  ASSERT_TRUE(server.bind(0, &error)) << error;
  server.stop();
  // Set once run() has returned, so the test can poll with a limit where a plain join could wait
  // forever.
  std::atomic<bool> returned{false};
  std::thread serving([&] {
    server.run();
    returned = true;
  });
  // Stored before the second stop, which also ends run() and would otherwise hide that the first
  // one had no effect.
  const bool ended = serve_test::eventually([&] { return returned.load(); });
  if (!ended) server.stop();  // the loop runs by now, so this one reaches it
  serving.join();
  EXPECT_TRUE(ended) << "the early stop was lost";
}

// Each line of the payload gets a data field of its own and an empty line closes the event, so
// "a\nb" becomes two data lines within one event.
TEST(EventHubFormat, SplitsLinesIntoDataFields) {
  EXPECT_EQ(EventHub::format("scan-error", "\"notFound\""), "event: scan-error\ndata: \"notFound\"\n\n");
  EXPECT_EQ(EventHub::format("x", "a\nb"), "event: x\ndata: a\ndata: b\n\n");
}

TEST(EventHubQueue, CutsOffAStreamThatStoppedReading) {
  EventHub hub;
  auto slow = hub.subscribe();
  // The loop includes its upper bound and so emits kMaxQueued + 1 events. Nothing reads from the
  // stream, so the last one is one too many.
  for (size_t i = 0; i <= EventHub::kMaxQueued; ++i) hub.emit("scan-progress", "{}");
  EXPECT_TRUE(slow->closed());
  auto fresh = hub.subscribe();
  hub.emit("scan-done", "{}");
  // A new stream starts empty and isn't affected by the one cut off: its first event is the one
  // emitted after it subscribed. A zero wait is enough, since emit has already queued it.
  EXPECT_EQ(fresh->next(std::chrono::milliseconds(0)), EventHub::format("scan-done", "{}"));
  hub.close();
  // Closing the hub also closes its streams, and next then gives nothing.
  EXPECT_FALSE(fresh->next(std::chrono::milliseconds(0)));
  EXPECT_TRUE(fresh->closed());
}

}  // namespace
