// The browser mode under load from other local processes: idle, slow and
// refused connections, held and dropped event streams, bodies that never
// end, nesting that would overflow the stack, a second server on the port.

#include <gtest/gtest.h>

#include <atomic>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "host/tests/serve_fixture.hpp"

using nlohmann::json;
using namespace serve_test;

namespace {

using ServeLoad = ServeFixture;

const std::string kEcho = R"({"command":"echo","args":{"id":1}})";

bool answered(const httplib::Result& res) { return res && res->status == 200; }

// An event stream that has seen "ready" and then reads nothing.
RawSocket open_stream(int port, const std::string& host, const std::string& token) {
  RawSocket s(port);
  s.send("GET /bridge/events?token=" + token + " HTTP/1.1\r\nHost: " + host + "\r\n\r\n");
  std::string got = s.read_until("event: ready\n");
  EXPECT_NE(got.find("event: ready\n"), std::string::npos) << got;
  return s;
}

TEST_F(ServeLoad, CommandsAnswerWhileManyConnectionsAreHeldIdleSlowOrStreaming) {
  std::vector<RawSocket> held;
  for (int i = 0; i < 300; ++i) {
    held.emplace_back(server_->port());
    ASSERT_TRUE(held.back().connected());
    if (i % 3 == 1) held.back().send("GET /icon.svg HTTP/1.1\r\nHost: " + host() + "\r\n");  // never finished
  }
  for (int i = 0; i < 40; ++i) held.push_back(open_stream(server_->port(), host(), token_));
  for (int i = 0; i < 20; ++i) ASSERT_TRUE(answered(invoke(kEcho))) << "command " << i;
  EXPECT_EQ(calls(), 20u);
  // The server holds a bounded number of them, and closes the rest.
  EXPECT_LE(server_->waiting_connections(), 256u);
  EXPECT_LE(server_->open_streams(), 32u);
}

TEST_F(ServeLoad, NoticesADroppedEventStreamPromptly) {
  {
    RawSocket stream = open_stream(server_->port(), host(), token_);
    ASSERT_EQ(hub_->subscribers(), 1u);
  }
  // Well under the time an old-style keep-alive write took to find out.
  EXPECT_TRUE(eventually([&] { return hub_->subscribers() == 0; }, std::chrono::seconds(5)));
  EXPECT_TRUE(eventually([&] { return server_->open_streams() == 0; }, std::chrono::seconds(5)));
}

TEST_F(ServeLoad, QuietEventStreamsGetAHeartbeatAndEventsInOrder) {
  RawSocket stream = open_stream(server_->port(), host(), token_);
  EXPECT_NE(stream.read_until(":\n\n").find(":\n\n"), std::string::npos);
  hub_->emit("scan-progress", R"({"files":1})");
  hub_->emit("scan-done", R"({"rootId":0})");
  std::string got = stream.read_until("event: scan-done");
  size_t progress = got.find("event: scan-progress\ndata: {\"files\":1}\n\n");
  ASSERT_NE(progress, std::string::npos) << got;
  EXPECT_LT(progress, got.find("event: scan-done\ndata: {\"rootId\":0}"));
}

// Each request is refused from its head alone: the server answers without
// waiting for a body that never comes.
TEST_F(ServeLoad, RefusesBodiesFromTheHeadBeforeReadingThem) {
  struct Case {
    const char* what;
    std::string head;
    const char* status;
  };
  const Case cases[] = {
      {"chunked without token", invoke_head(false, "Transfer-Encoding: chunked\r\n"), " 403 "},
      {"with a length without token", invoke_head(false, "Content-Length: 100\r\n"), " 403 "},
      {"a length above the limit", invoke_head(true, "Content-Length: 2147483648\r\n"), " 413 "},
      {"waiting for 100 Continue without token", invoke_head(false, "Content-Length: 100\r\nExpect: 100-continue\r\n"),
       " 403 "},
      {"a body elsewhere", "POST /assets/x HTTP/1.1\r\nHost: " + host() + "\r\nTransfer-Encoding: chunked\r\n\r\n",
       " 405 "},
      {"a foreign host", "POST /bridge/invoke HTTP/1.1\r\nHost: evil.example\r\nContent-Length: 10\r\n\r\n", " 403 "},
  };
  for (const auto& c : cases) {
    RawSocket s(server_->port());
    ASSERT_TRUE(s.send(c.head)) << c.what;
    std::string answer = s.read_until("\r\n\r\n");
    EXPECT_EQ(answer.rfind("HTTP/1.1", 0), 0u) << c.what << ": " << answer;
    EXPECT_NE(answer.substr(0, 14).find(c.status), std::string::npos) << c.what << ": " << answer;
    EXPECT_NE(answer.find("Connection: close"), std::string::npos) << c.what;
  }
  EXPECT_EQ(calls(), 0u);
}

TEST_F(ServeLoad, CapsChunkedBodiesLikeBodiesWithALength) {
  RawSocket s(server_->port());
  ASSERT_TRUE(s.send(invoke_head(true, "Transfer-Encoding: chunked\r\n")));
  const std::string chunk(64 * 1024, 'x');
  char size[16];
  std::snprintf(size, sizeof size, "%zx\r\n", chunk.size());
  // Twice the limit; the server may stop reading and answer before the end.
  for (size_t sent = 0; sent <= 2 * BrowserServer::kMaxBody; sent += chunk.size())
    if (!s.send(size + chunk + "\r\n")) break;
  std::string answer = s.read_until("\r\n\r\n");
  EXPECT_EQ(answer.rfind("HTTP/1.1 413", 0), 0u) << answer.substr(0, 100);
  EXPECT_EQ(calls(), 0u);

  // A chunked body within the limit is read whole.
  RawSocket ok(server_->port());
  char rest[16];
  std::snprintf(rest, sizeof rest, "%zx", kEcho.size() - 5);
  ASSERT_TRUE(ok.send(invoke_head(true, "Transfer-Encoding: chunked\r\n") + "5\r\n" + kEcho.substr(0, 5) + "\r\n" +
                      rest + "\r\n" + kEcho.substr(5) + "\r\n0\r\n\r\n"));
  std::string reply = ok.read_until("}}");
  EXPECT_NE(reply.find(R"({"ok":true,"value":{"id":1}})"), std::string::npos) << reply;
}

TEST_F(ServeLoad, RefusesDeepNestingAndKeepsServing) {
  const std::string deep =
      R"({"command":"echo","args":{"a":)" + std::string(80000, '[') + std::string(80000, ']') + "}}";
  auto res = invoke(deep);
  ASSERT_TRUE(res);
  EXPECT_EQ(json::parse(res->body), json({{"ok", false}, {"error", kTooDeep}}));
  EXPECT_EQ(calls(), 0u);
  EXPECT_TRUE(answered(invoke(kEcho)));
}

TEST_F(ServeLoad, ASecondServerCannotShareThePort) {
  BrowserServer second(
      [](std::string_view, std::string_view) {
        return Reply{true, "null"};
      },
      std::make_shared<EventHub>(), make_token());
  std::string error;
  EXPECT_FALSE(second.bind(server_->port(), &error));
  EXPECT_EQ(error.rfind("cannot listen on 127.0.0.1:" + std::to_string(server_->port()), 0), 0u) << error;
  EXPECT_TRUE(answered(invoke(kEcho)));
}

}  // namespace
