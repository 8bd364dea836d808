// trash_items and undo_trash through the commands on a Windows drive: the
// move goes through the shell's Recycle Bin and the undo brings back exactly
// the entries it made.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "app/commands.hpp"
#include "tests/test_support.hpp"

namespace tallyroot {
namespace {

using namespace testing_support;
using namespace std::chrono_literals;
using nlohmann::json;

class TrashCommandsWindows : public ::testing::Test {
 protected:
  void TearDown() override { EXPECT_TRUE(app->threads.wait_idle(30s)); }

  Reply call(std::string_view command, std::string_view args = "{}") { return commands.call(command, args); }

  std::uint64_t scan() {
    EXPECT_EQ(call("start_scan", "{\"path\":" + quote(dir.path()) + ",\"apparent\":true}").text, "null");
    EXPECT_TRUE(app->threads.wait_idle(30s));
    const auto done = sink->named("scan-done");
    return done.empty() ? 0 : json::parse(done.back().payload)["scanId"].get<std::uint64_t>();
  }

  NodeId child(const std::string& name) {
    for (const auto& k : json::parse(call("get_children", R"({"id":0,"offset":0,"limit":100})").text)) {
      if (k["name"] == name) return k["id"];
    }
    return kNoNode;
  }

  std::shared_ptr<AppState> app = std::make_shared<AppState>();
  std::shared_ptr<RecordingSink> sink = std::make_shared<RecordingSink>();
  Commands commands{app, sink, {}};
  TempDir dir;
};

TEST_F(TrashCommandsWindows, MoveAndUndoRoundTrip) {
  write_file(dir / "big.bin", std::string(5000, 'b'));
  write_file(dir / "docs\\a.txt", std::string(300, 'a'));
  const std::uint64_t id = scan();
  const NodeId big = child("big.bin"), docs = child("docs");
  ASSERT_NE(big, kNoNode);
  ASSERT_NE(docs, kNoNode);

  json args;
  args["ids"] = {0, big, docs};
  args["scanId"] = id;
  const Reply moved = call("trash_items", args.dump());
  ASSERT_TRUE(moved.ok) << moved.text;
  const json result = json::parse(moved.text);
  EXPECT_EQ(result["count"], 2);
  // Everything below the root went: the root's whole size is freed.
  EXPECT_EQ(result["freed"], json::parse(sink->named("scan-done").back().payload)["size"]);
  EXPECT_EQ(result["skipped"], json::array({dir.path()}));  // the scan root
  EXPECT_FALSE(exists(dir / "big.bin"));
  EXPECT_FALSE(exists(dir / "docs"));

  EXPECT_EQ(call("undo_trash").text, "2");
  EXPECT_EQ(read_file(dir / "big.bin"), std::string(5000, 'b'));
  EXPECT_EQ(read_file(dir / "docs\\a.txt"), std::string(300, 'a'));
  EXPECT_EQ(json::parse(call("get_children", R"({"id":0,"offset":0,"limit":100})").text).size(), 2u);
  EXPECT_EQ(call("undo_trash").text, "0");  // one level of undo
}

}  // namespace
}  // namespace tallyroot
