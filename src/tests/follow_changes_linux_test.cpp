// The "follow changes" setting through the bridge: a finished scan is
// followed while the setting is on, its changed folders reach the page, and
// a new scan, a saved scan or the setting turned off end the watch.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <thread>

#include <nlohmann/json.hpp>

#include "app/commands.hpp"
#include "tests/test_support.hpp"

namespace tallyroot {
namespace {

using namespace std::chrono_literals;
using namespace testing_support;

class FollowChangesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(mkdir((dir / "sub").c_str(), 0755), 0);
    write_file(dir / "sub/a.txt", "a");
    app->follow.set_watch_options({10ms, 30ms});
  }
  void TearDown() override {
    app->follow.forget();
    ASSERT_TRUE(app->threads.wait_idle(30s));
  }

  // Scans the fixture and answers the new tree's scanId.
  std::uint64_t scan(std::size_t nth) {
    EXPECT_EQ(commands.call("start_scan", "{\"path\":" + quote(dir.path()) + "}").text, "null");
    EXPECT_TRUE(sink->wait_closing(nth));
    return nlohmann::json::parse(sink->named("scan-done").back().payload).at("scanId").get<std::uint64_t>();
  }

  // The first folders-changed event that names `folder`, waiting for it.
  std::optional<nlohmann::json> told_of(const std::string& folder) {
    for (auto end = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < end;) {
      for (const Event& e : sink->named("folders-changed")) {
        auto payload = nlohmann::json::parse(e.payload);
        for (const auto& path : payload.at("paths"))
          if (path == folder) return payload;
      }
      std::this_thread::sleep_for(5ms);
    }
    return std::nullopt;
  }

  TempDir dir;
  std::shared_ptr<AppState> app = std::make_shared<AppState>();
  std::shared_ptr<RecordingSink> sink = std::make_shared<RecordingSink>();
  Commands commands{app, sink, {}};
};

TEST_F(FollowChangesTest, TheArgumentIsABoolean) {
  for (const char* args : {"{}", R"({"on":1})", R"({"on":"true"})", R"({"on":null})"}) {
    const Reply reply = commands.call("set_follow_changes", args);
    EXPECT_FALSE(reply.ok) << args;
    EXPECT_NE(reply.text.find("on"), std::string::npos) << reply.text;
  }
  EXPECT_FALSE(app->follow.enabled());
  // Without a tree nothing is followed yet, but the setting is kept.
  EXPECT_EQ(commands.call("set_follow_changes", R"({"on":true})").text, "false");
  EXPECT_TRUE(app->follow.enabled());
}

TEST_F(FollowChangesTest, AFinishedScanIsFollowedWhileTheSettingIsOn) {
  const std::uint64_t off = scan(1);
  EXPECT_EQ(app->follow.following(), 0u) << "off by default";
  EXPECT_EQ(commands.call("set_follow_changes", R"({"on":true})").text, "true");
  EXPECT_EQ(app->follow.following(), off);
  // Turned on again, the same tree keeps its one watch.
  EXPECT_EQ(commands.call("set_follow_changes", R"({"on":true})").text, "true");

  // A scan that finishes while the setting is on is followed by itself.
  const std::uint64_t on = scan(2);
  EXPECT_EQ(app->follow.following(), on);
  for (auto end = std::chrono::steady_clock::now() + 10s; !app->follow.placed() && std::chrono::steady_clock::now() < end;)
    std::this_thread::sleep_for(2ms);
  ASSERT_EQ(app->follow.watched(), 2u);
  write_file(dir / "sub/b.txt", "bb");
  const auto told = told_of(dir / "sub");
  ASSERT_TRUE(told);
  EXPECT_EQ(told->at("scanId"), on);

  EXPECT_EQ(commands.call("set_follow_changes", R"({"on":false})").text, "false");
  EXPECT_EQ(app->follow.following(), 0u);
}

TEST_F(FollowChangesTest, ANewScanOrASavedScanEndsTheWatch) {
  ASSERT_EQ(commands.call("set_follow_changes", R"({"on":true})").text, "false");
  scan(1);
  ASSERT_NE(app->follow.following(), 0u);
  EXPECT_EQ(commands.call("start_scan", "{\"path\":" + quote(dir / "missing") + "}").text, "null");
  EXPECT_EQ(app->follow.following(), 0u);
  ASSERT_TRUE(sink->wait_closing(2));

  scan(3);
  ASSERT_NE(app->follow.following(), 0u);
  commands.call("open_scan", "{\"path\":" + quote(dir / "missing.json") + "}");
  EXPECT_EQ(app->follow.following(), 0u);
}

}  // namespace
}  // namespace tallyroot
