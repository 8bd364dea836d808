// The browser mode with the real commands behind it: a saved scan that takes
// long to read holds up no other command and is cancelled over the bridge,
// and a stop signal meanwhile ends the server cleanly.

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <future>
#include <nlohmann/json.hpp>
#include <string>

#include "app/commands.hpp"
#include "host/serve_system.hpp"
#include "host/tests/serve_fixture.hpp"
#include "tests/stalled_read.hpp"

using nlohmann::json;
using namespace serve_test;
using tallyroot::AppState;
using tallyroot::ImportOptions;
using tallyroot::testing_support::StalledRead;

namespace {

using namespace std::chrono_literals;

const std::string kAfgebroken = R"({"ok":false,"error":"afgebroken"})";

std::shared_ptr<AppState> stalling_app(StalledRead& stalled) {
  auto app = std::make_shared<AppState>();
  app->import = [&stalled](const std::string& path, const ImportOptions& options) {
    return path == "/stalled" ? stalled(options) : tallyroot::import_ncdu_file(path, options);
  };
  return app;
}

// One bridge request on a connection of its own, answered on another thread.
std::future<httplib::Result> invoke_async(int port, const std::string& token, const std::string& body) {
  return std::async(std::launch::async, [port, token, body] {
    httplib::Client client("127.0.0.1", port);
    client.set_read_timeout(30, 0);
    return client.Post("/bridge/invoke",
                       {{"Host", "127.0.0.1:" + std::to_string(port)}, {"X-Tallyroot-Token", token}}, body,
                       "application/json");
  });
}

const std::string kOpenStalled = R"({"command":"open_scan","args":{"path":"/stalled"}})";

class ServeOpen : public ServeFixture {
 protected:
  Dispatch commands() override {
    auto commands = std::make_shared<tallyroot::Commands>(app_, hub_, tallyroot::HostFacilities{});
    return [commands](std::string_view c, std::string_view a) { return commands->call(c, a); };
  }
  void TearDown() override {
    ServeFixture::TearDown();
    EXPECT_TRUE(app_->threads.wait_idle(30s));
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
  }
  json call(const std::string& body) {
    auto res = invoke(body);
    return res ? json::parse(res->body) : json();
  }
  std::string scan_args() const { return json{{"path", folder_}}.dump(); }
  // Scans the folder and waits until its tree is the current one.
  void scan() {
    const json before = call(R"({"command":"get_view","args":{"id":0,"depth":1,"minRatio":0}})");
    ASSERT_EQ(call(R"({"command":"start_scan","args":)" + scan_args() + "}"), json::parse(R"({"ok":true,"value":null})"));
    ASSERT_TRUE(eventually([&] {
      const json now = call(R"({"command":"get_view","args":{"id":0,"depth":1,"minRatio":0}})");
      return now["ok"] == true && now != before;
    }));
  }

  StalledRead stalled_;
  std::shared_ptr<AppState> app_ = stalling_app(stalled_);
  std::string folder_ = [] {
    char pattern[] = "/tmp/tallyroot-serve-open-XXXXXX";
    return std::string(mkdtemp(pattern));
  }();
};

TEST_F(ServeOpen, AStalledReadHoldsUpNoOtherCommandAndIsCancelledOverTheBridge) {
  scan();
  const json view = call(R"({"command":"get_view","args":{"id":0,"depth":1,"minRatio":0}})");
  ASSERT_EQ(view["value"]["name"], folder_);
  for (const std::string& cancel : {std::string(R"({"command":"cancel_scan","args":{}})"),
                                    R"({"command":"start_scan","args":)" + scan_args() + "}"}) {
    SCOPED_TRACE(cancel);
    auto opening = invoke_async(server_->port(), token_, kOpenStalled);
    ASSERT_TRUE(stalled_.wait_stalled());
    // Alone and in a batch, the other commands answer while the file is read.
    EXPECT_EQ(call(R"({"command":"get_view","args":{"id":0,"depth":1,"minRatio":0}})"), view);
    const json batch = call(R"([{"command":"get_crumbs","args":{"id":0}},{"command":"get_path","args":{"id":0}}])");
    EXPECT_EQ(batch[1], (json{{"ok", true}, {"value", folder_}}));
    EXPECT_EQ(call(cancel)["ok"], true);
    auto answer = opening.get();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->body, kAfgebroken);
    EXPECT_TRUE(app_->threads.wait_idle(30s));
    EXPECT_EQ(call(R"({"command":"get_view","args":{"id":0,"depth":1,"minRatio":0}})")["value"]["name"], folder_);
  }
}

// run_serve as `--serve` runs it, stopped by a real SIGTERM while a read stalls.
TEST(ServeSignal, ATermSignalDuringAReadEndsTheServerCleanly) {
  StalledRead stalled;
  auto app = stalling_app(stalled);
  auto hub = std::make_shared<EventHub>();
  tallyroot::Commands commands(app, hub, {});
  std::promise<std::string> address;
  int status = -1;
  std::thread serving([&] {
    status = run_serve(
        0, [&](std::string_view c, std::string_view a) { return commands.call(c, a); }, hub,
        [&](const std::string& at) { address.set_value(at); });
  });
  struct Joined {
    std::thread& t;
    ~Joined() {
      if (t.joinable()) {
        request_stop();
        t.join();
      }
    }
  } joined{serving};
  auto started = address.get_future();
  ASSERT_EQ(started.wait_for(20s), std::future_status::ready);
  const std::string at = started.get();  // http://127.0.0.1:PORT/?token=T
  const int port = std::atoi(at.c_str() + at.find("127.0.0.1:") + 10);
  const std::string token = at.substr(at.find("token=") + 6);

  auto opening = invoke_async(port, token, kOpenStalled);
  ASSERT_TRUE(stalled.wait_stalled());
  ASSERT_EQ(kill(getpid(), SIGTERM), 0);
  serving.join();
  EXPECT_EQ(status, 0);
  // The page is told, unless its connection went first.
  auto answer = opening.get();
  if (answer) {
    EXPECT_EQ(answer->body, kAfgebroken);
  }
  EXPECT_TRUE(app->threads.wait_idle(30s));
}

}  // namespace
