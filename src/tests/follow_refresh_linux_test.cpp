// Followed changes scanned again: the folders a watch reports become folder
// refreshes of the shown tree, the page hears of each new tree, and the
// watch goes on for it; a user's refresh sent with the tree before a
// followed one still lands.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/commands.hpp"
#include "app/folder_refresh.hpp"
#include "app/follow_refresh.hpp"
#include "scanner.hpp"
#include "tests/test_support.hpp"

namespace tallyroot {
namespace {

using namespace std::chrono_literals;
using namespace testing_support;
using nlohmann::json;
namespace fs = std::filesystem;

struct Totals {
  std::uint64_t size = 0;
  std::uint64_t files = 0;
  bool operator==(const Totals&) const = default;
};

Totals fresh_scan(const std::string& path) {
  ScanState state;
  ScanOutcome scanned = scan_path(path, state);
  if (scanned.status != ScanStatus::finished) return {};
  return {scanned.tree->node(0).size, scanned.tree->files(0)};
}

class FollowRefresh : public ::testing::Test {
 protected:
  void SetUp() override {
    write_file(dir / "a/one.txt", std::string(4000, '1'));
    write_file(dir / "a/two.txt", std::string(10, '2'));
    write_file(dir / "b/deep/three.txt", std::string(7000, '3'));
    write_file(dir / "c/four.txt", std::string(100, '4'));
    app->follow.set_watch_options({10ms, 30ms});
  }
  void TearDown() override {
    app->follow.forget();
    ASSERT_TRUE(app->threads.wait_idle(30s));
  }

  std::uint64_t scan_and_follow() {
    EXPECT_EQ(commands.call("set_follow_changes", R"({"on":true})").text, "false");
    EXPECT_EQ(commands.call("start_scan", "{\"path\":" + quote(dir.path()) + "}").text, "null");
    EXPECT_TRUE(sink->wait_closing(1));
    for (auto end = std::chrono::steady_clock::now() + 10s; !app->follow.placed() && std::chrono::steady_clock::now() < end;)
      std::this_thread::sleep_for(2ms);
    EXPECT_TRUE(app->follow.placed());
    return json::parse(sink->named("scan-done").back().payload).at("scanId").get<std::uint64_t>();
  }

  std::pair<Totals, std::uint64_t> shown() const {
    std::shared_lock lock(app->tree_mutex);
    if (!app->tree) return {};
    return {{app->tree->node(0).size, app->tree->files(0)}, app->tree_generation};
  }

  // What settled: the shown tree, the tree the watch follows and the events
  // told up to then, read together.
  struct Settled {
    std::uint64_t generation = 0;
    std::uint64_t following = 0;
    std::vector<Event> refreshed;
  };

  // Polls until the shown tree holds `want`, the page has heard of that tree
  // last and the watch follows it, all seen in one round with no tree swapped
  // in between; nothing after the deadline. A late refresh may still replace
  // the tree afterwards (with the same totals), so the checks use what this
  // returns rather than reading the state again.
  std::optional<Settled> settles_at(const Totals& want) const {
    for (auto end = std::chrono::steady_clock::now() + 20s; std::chrono::steady_clock::now() < end;) {
      const auto [totals, generation] = shown();
      const auto told = sink->named("tree-refreshed");
      const std::uint64_t following = app->follow.following();
      if (totals == want && !told.empty() && json::parse(told.back().payload).at("scanId") == generation &&
          following == generation && shown().second == generation)
        return Settled{generation, following, told};
      std::this_thread::sleep_for(5ms);
    }
    return std::nullopt;
  }

  TempDir dir;
  std::shared_ptr<AppState> app = std::make_shared<AppState>();
  std::shared_ptr<RecordingSink> sink = std::make_shared<RecordingSink>();
  Commands commands{app, sink, {}};
};

TEST_F(FollowRefresh, TheTreeComesToAFreshScansTotalsAndTheEventsNameTheNewTree) {
  const std::uint64_t first = scan_and_follow();

  // Written, grown and removed in two folders.
  write_file(dir / "a/new.bin", std::string(12345, 'n'));
  write_file(dir / "a/two.txt", std::string(9000, '2'));
  ASSERT_EQ(unlink((dir / "b/deep/three.txt").c_str()), 0);
  write_file(dir / "b/deep/more/five.txt", std::string(333, '5'));
  const Totals want = fresh_scan(dir.path());
  ASSERT_NE(want, Totals{});
  const std::optional<Settled> settled = settles_at(want);
  ASSERT_TRUE(settled.has_value()) << "size " << shown().first.size << " want " << want.size;

  const std::uint64_t now = settled->generation;
  EXPECT_GT(now, first);
  EXPECT_EQ(settled->following, now) << "the watch goes on for the refreshed tree";
  const std::vector<Event>& refreshed = settled->refreshed;
  ASSERT_FALSE(refreshed.empty());
  const json last = json::parse(refreshed.back().payload);
  EXPECT_EQ(last.at("scanId"), now);
  EXPECT_EQ(last.at("rootSize"), want.size);
  EXPECT_EQ(last.at("rootFiles"), want.files);
  // Each event takes up where the one before left off.
  std::uint64_t from = first;
  for (const Event& e : refreshed) {
    const json j = json::parse(e.payload);
    EXPECT_EQ(j.at("from"), from) << e.payload;
    from = j.at("scanId").get<std::uint64_t>();
  }

  // A later change is told with the new tree's scanId and refreshes it too.
  const std::size_t told = sink->named("folders-changed").size();
  write_file(dir / "c/six.txt", std::string(2222, '6'));
  ASSERT_TRUE(settles_at(fresh_scan(dir.path())).has_value());
  // Told with the tree shown when it left: this one, or one that a late
  // refresh of the first changes made after it.
  const auto changes = sink->named("folders-changed");
  ASSERT_GT(changes.size(), told);
  EXPECT_GE(json::parse(changes[told].payload).at("scanId").get<std::uint64_t>(), now);
}

TEST_F(FollowRefresh, AUserRefreshSentWithTheTreeBeforeAFollowedOneStillLands) {
  const std::uint64_t first = scan_and_follow();
  const auto c_before = find_folder(*app, dir / "c");
  ASSERT_TRUE(c_before);
  write_file(dir / "a/grow.bin", std::string(50000, 'g'));
  const Totals want = fresh_scan(dir.path());
  ASSERT_TRUE(settles_at(want).has_value());
  const auto c_now = find_folder(*app, dir / "c");
  ASSERT_TRUE(c_now);
  ASSERT_NE(c_now->scan_id, first);

  // The page had not heard of the followed refresh yet: its ids are the first tree's.
  write_file(dir / "c/late.txt", std::string(10, 'l'));
  const Reply reply = commands.call("refresh_folder", json{{"id", c_before->id}, {"scanId", first}}.dump());
  ASSERT_TRUE(reply.ok) << reply.text;
  const json r = json::parse(reply.text);
  EXPECT_EQ(r.at("id"), c_now->id);
  EXPECT_GE(r.at("from").get<std::uint64_t>(), c_now->scan_id);

  // An id that lay below a followed refresh's folder is refused, not guessed.
  const auto a_now = find_folder(*app, dir / "a");
  ASSERT_TRUE(a_now);
  EXPECT_FALSE(commands.call("refresh_folder", json{{"id", a_now->id + 1}, {"scanId", first}}.dump()).ok);
}

TEST(FollowRefreshPlan, ChangedPathsBecomeFewFoldersToRefresh) {
  TempDir dir;
  for (const char* f : {"a/x/1", "a/y/2", "b/3", "c/4", "d/5", "e/6", "f/7", "g/8"}) write_file(dir / f, "z");
  ScanState state;
  ScanOutcome scanned = scan_path(dir.path(), state);
  ASSERT_EQ(scanned.status, ScanStatus::finished);
  const Tree& tree = *scanned.tree;
  auto at = [&](const std::string& relative) { return nearest_folder(tree, relative.empty() ? dir.path() : dir / relative); };

  EXPECT_EQ(at("a/x/missing/deeper"), at("a/x")) << "a path the tree lacks names the nearest folder above it";
  EXPECT_EQ(nearest_folder(tree, "/elsewhere"), kNoNode);
  EXPECT_EQ(at("a/x"), nearest_folder(tree, dir / "a/x"));

  struct Case {
    std::vector<std::string> changed;
    std::vector<std::string> refreshed;  // highest id first
  };
  const std::vector<Case> cases = {
      {{"a/x"}, {"a/x"}},
      {{"a/x", "a", "a/y"}, {"a"}},  // below another one of the batch
      {{"b", "c", "b"}, {}},         // filled in below: both, in id order
      {{"a/x", "b", "c", "d", "e", "f", "g"}, {""}},  // many small ones: their common folder
      {{"a/x", "a/y", "a/x", "a/y", "a/x"}, {}},      // two, once each
  };
  for (const Case& c : cases) {
    std::vector<NodeId> ids;
    for (const auto& p : c.changed) ids.push_back(at(p));
    std::vector<NodeId> want;
    for (const auto& p : c.refreshed) want.push_back(at(p));
    if (want.empty()) {
      want = ids;
      std::sort(want.begin(), want.end(), std::greater<>());
      want.erase(std::unique(want.begin(), want.end()), want.end());
    }
    EXPECT_EQ(folders_to_refresh(tree, ids), want) << c.changed.front() << " ...";
  }
  EXPECT_TRUE(folders_to_refresh(tree, {kNoNode}).empty());
}

}  // namespace
}  // namespace tallyroot
