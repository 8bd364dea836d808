// The scan job through start_scan and cancel_scan, with a recording sink.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <regex>
#include <thread>

#include <nlohmann/json.hpp>

#include "app/commands.hpp"
#include "app/wire.hpp"
#include "tests/test_support.hpp"
#include "tests/tree_builder.hpp"

namespace tallyroot {
namespace {

using namespace testing_support;
using namespace std::chrono_literals;

// Drives whole scan jobs through the command interface, against real folders or against a walk put
// in place of app->scan. A start replies at once with "null"; the outcome comes later as an event
// in the recording sink, and a finished tree is installed in the shared AppState, where get_path
// and get_view read it. The tests therefore start a job, wait until app->threads is idle, and then
// check both the events and the tree that queries now see. Cancelled, replaced and failed jobs
// must leave the installed tree as it was.
std::string scan_args(const std::string& path) { return "{\"path\":" + quote(path) + "}"; }

class ScanJob : public ::testing::Test {
 protected:
  // Jobs use the app, the sink and the folder from other threads, so they have to end before the
  // fixture's members are destroyed.
  void TearDown() override { EXPECT_TRUE(app->threads.wait_idle(30s)); }

  Reply call(std::string_view command, std::string_view args = "{}") { return commands.call(command, args); }

  // Starts a scan and waits until the job has ended completely.
  void scan_and_wait(const std::string& path) {
    // A fatal assertion in this helper returns only from the helper; the calling test goes on.
    ASSERT_EQ(call("start_scan", scan_args(path)).text, "null");
    ASSERT_TRUE(app->threads.wait_idle(30s));
  }

  std::shared_ptr<AppState> app = std::make_shared<AppState>();
  std::shared_ptr<RecordingSink> sink = std::make_shared<RecordingSink>();
  Commands commands{app, sink, {}};
  TempDir dir;
};

constexpr const char* kZeroProgress = R"({"files":0,"dirs":0,"bytes":0,"denied":0,"current":""})";

TEST_F(ScanJob, PathsThatAreNoFolderGiveNotFound) {
  write_file(dir / "file.txt", "x");
  // The explicit length keeps the zero byte in the string. Read as a C string, this path would
  // stop at the temporary folder, which exists, and the scan would wrongly succeed.
  const std::string with_zero = dir.path() + std::string("\0/x", 3);
  for (const std::string& path : {dir / "missing", dir / "file.txt", std::string(), with_zero}) {
    // A new sink for each path lets the count of one error below stand for this path alone; the
    // app is shared by all passes.
    sink = std::make_shared<RecordingSink>();
    Commands fresh(app, sink, {});
    ASSERT_EQ(fresh.call("start_scan", scan_args(path)).text, "null");
    ASSERT_TRUE(app->threads.wait_idle(30s));
    const auto errors = sink->named("scan-error");
    ASSERT_EQ(errors.size(), 1u) << path;
    EXPECT_EQ(errors[0].payload, "\"notFound\"");
    EXPECT_TRUE(sink->named("scan-done").empty());
    // Whether progress is sent at all depends on timing, but no event may show anything counted.
    for (const auto& p : sink->named("scan-progress")) EXPECT_EQ(p.payload, kZeroProgress);
  }
  // The fixture's own commands look at the same app, so this shows that none of the failed scans
  // installed a tree.
  EXPECT_EQ(call("get_path", R"({"id":0})").text, "onbekend");
}

TEST_F(ScanJob, EmptyFolderAndTheExactPathBack) {
  for (const std::string& path : {dir.path(), dir.path() + "/"}) {
    sink = std::make_shared<RecordingSink>();
    Commands fresh(app, sink, {});
    ASSERT_EQ(fresh.call("start_scan", scan_args(path)).text, "null");
    ASSERT_TRUE(app->threads.wait_idle(30s));
    const auto done = sink->named("scan-done");
    ASSERT_EQ(done.size(), 1u);
    // The path is escaped before it goes into the pattern, since it may hold characters such as a
    // dot. Only the elapsed time and the scan id are left open; the order of the keys is checked
    // too.
    const std::regex shape(R"(\{"rootId":0,"path":)" + std::regex_replace(quote(path), std::regex(R"([\\/.^$|()\[\]{}*+?])"), R"(\$&)") +
                           R"(,"size":)" + std::to_string(own_size_of(dir.path(), false)) + R"(,"files":0,"dirs":1,"denied":0,"elapsedMs":\d+,"scanId":\d+,"measure":"disk","readOnly":false\})");
    EXPECT_TRUE(std::regex_match(done[0].payload, shape)) << done[0].payload;
    EXPECT_TRUE(sink->named("scan-error").empty());
    // No progress is asserted: an empty folder may be done before the
    // reporter first looks, and then it sends none.
    EXPECT_EQ(fresh.call("get_path", R"({"id":0})").text, quote(path));
  }
}

#ifndef _WIN32
// Permissions and special files of POSIX systems.
TEST_F(ScanJob, UnreadableFoldersAreCountedAsDenied) {
  write_file(dir / "open/f.txt", "12345");
  std::filesystem::create_directories(dir / "locked1/inner");
  std::filesystem::create_directories(dir / "locked2");
  // The folders count their own sizes, the unreadable ones too.
  std::uint64_t own = 0;
  // Taken before the modes change. locked1/inner is not in the list, because a walk that cannot
  // list locked1 never meets it.
  for (const char* p : {"", "/open", "/locked1", "/locked2"}) own += own_size_of(dir.path() + p);
  chmod((dir / "locked1").c_str(), 0);
  chmod((dir / "locked2").c_str(), 0);
  // Root reads every folder; the walk runs as nobody for this test.
  const bool drop = geteuid() == 0;
  // The effective user belongs to the whole process, so the scan's threads run under it as well.
  if (drop && seteuid(65534) != 0) GTEST_SKIP() << "cannot run the walk as another user here";
  ASSERT_EQ(call("start_scan", "{\"path\":" + quote(dir.path()) + ",\"apparent\":true}").text, "null");
  // The result is kept and asserted only after the user is restored; a failed assertion here would
  // leave the test with the wrong user. Waiting first also keeps the walk from becoming root
  // halfway.
  const bool ended = app->threads.wait_idle(30s);
  if (drop) {
    ASSERT_EQ(seteuid(0), 0);
  }
  ASSERT_TRUE(ended);
  const auto done = sink->named("scan-done");
  ASSERT_EQ(done.size(), 1u);
  const auto payload = nlohmann::json::parse(done[0].payload);
  EXPECT_EQ(payload["denied"], 2);
  EXPECT_EQ(payload["files"], 1);
  EXPECT_EQ(payload["size"], 5 + own);
  for (const auto& p : sink->named("scan-progress")) EXPECT_LE(nlohmann::json::parse(p.payload)["denied"], 2);
}

#endif

// A walk that runs until it is cancelled, showing some progress.
ScanOutcome endless_walk(const std::string& path, ScanState& state) {
  // These values are set once and then stand still, so the progress text the test expects stays
  // the same however long the walk runs.
  state.set_current(path + "/deep");
  state.files = 5;
  state.dirs = 2;
  while (!state.cancel.load()) std::this_thread::sleep_for(2ms);
  return ScanOutcome{ScanStatus::cancelled, std::nullopt};
}

TEST_F(ScanJob, CancelDuringTheWalkSendsNoClosingEventAndKeepsThePreviousTree) {
  ASSERT_TRUE(install_tree(*app, make_tree({"/old", {{"a.bin", 10}}, {}}), 0));
  // The whole reply is kept as text, so a change in an id, a name or a size would show in the
  // later comparisons.
  const std::string before = call("get_view", R"({"id":0,"depth":3,"minRatio":0})").text;
  app->scan = endless_walk;
  ASSERT_EQ(call("start_scan", scan_args("/new")).text, "null");
  // Wait for a progress event that shows the walk under way.
  const std::string walking = R"({"files":5,"dirs":2,"bytes":0,"denied":0,"current":"/new/deep"})";
  // The loop is bounded, so a reporter that never sends fails the assertion below instead of
  // hanging the test.
  for (int i = 0; i < 3000 && sink->named("scan-progress").size() < 2; ++i) std::this_thread::sleep_for(1ms);
  const auto progress = sink->named("scan-progress");
  ASSERT_GE(progress.size(), 2u);
  EXPECT_EQ(progress.back().payload, walking);
  // Queries answer from the previous tree, with its ids, while the scan runs.
  EXPECT_EQ(call("get_view", R"({"id":0,"depth":3,"minRatio":0})").text, before);
  EXPECT_EQ(call("get_path", R"({"id":1})").text, quote("/old" + testing::joined("/a.bin")));

  EXPECT_EQ(call("cancel_scan").text, "null");
  // Both threads end: the reporter stops sending on its own.
  ASSERT_TRUE(app->threads.wait_idle(5s));
  const std::size_t sent = sink->named("scan-progress").size();
  // Silence can only be seen by waiting: a reporter still running would add events during this
  // pause.
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(sink->named("scan-progress").size(), sent);
  EXPECT_TRUE(sink->named("scan-done").empty());
  EXPECT_TRUE(sink->named("scan-error").empty());
  EXPECT_EQ(call("get_view", R"({"id":0,"depth":3,"minRatio":0})").text, before);
  // Cancelling an ended job changes nothing.
  EXPECT_EQ(call("cancel_scan").text, "null");
  EXPECT_EQ(call("get_path", R"({"id":0})").text, "\"/old\"");
}

TEST_F(ScanJob, TwoStartsInQuickSuccessionKeepOnlyTheSecondTree) {
  write_file(dir / "first/a.txt", "aaaa");
  write_file(dir / "second/b.txt", "bb");
  ASSERT_EQ(call("start_scan", scan_args(dir / "first")).text, "null");
  ASSERT_EQ(call("start_scan", scan_args(dir / "second")).text, "null");
  ASSERT_TRUE(app->threads.wait_idle(30s));
  EXPECT_EQ(call("get_path", R"({"id":0})").text, quote(dir / "second"));
  const auto done = sink->named("scan-done");
  // The first job may finish before the second start replaces it, so one or two closing events are
  // both right. Only the last one is certain.
  ASSERT_FALSE(done.empty());
  EXPECT_NE(done.back().payload.find(quote(dir / "second")), std::string::npos);
}

TEST_F(ScanJob, AReplacedJobThatFinishesLateDoesNotBringBackItsTree) {
  // The first job is past its cancel check and finishes only after the
  // second one has installed its tree.
  std::atomic<bool> release{false};
  // This walk ignores the cancel flag, so the replaced job still returns a finished outcome with a
  // tree. That makes the check at installation the only thing that can hold it back.
  app->scan = [&](const std::string& path, ScanState&) {
    if (path == "/first") {
      while (!release.load()) std::this_thread::sleep_for(1ms);
    }
    return ScanOutcome{ScanStatus::finished, make_tree({path, {{"f", 1}}, {}})};
  };
  ASSERT_EQ(call("start_scan", scan_args("/first")).text, "null");
  ASSERT_EQ(call("start_scan", scan_args("/second")).text, "null");
  // The first job is still held, so this closing event can only come from the second. Releasing
  // the first earlier would lose the order the test is about.
  ASSERT_TRUE(sink->wait_closing(1));
  release = true;
  ASSERT_TRUE(app->threads.wait_idle(30s));
  EXPECT_EQ(call("get_path", R"({"id":0})").text, "\"/second\"");
  const auto done = sink->named("scan-done");
  ASSERT_EQ(done.size(), 1u);
  EXPECT_NE(done[0].payload.find("\"/second\""), std::string::npos);
}

TEST_F(ScanJob, ElapsedTimeCoversTheWalk) {
  // The figures come from two places: dirs and denied from the state set here, files and size from
  // the returned tree, with two files and 7 + 5 = 12 bytes.
  app->scan = [](const std::string& path, ScanState& state) {
    state.dirs = 3;
    state.denied = 1;
    std::this_thread::sleep_for(250ms);
    return ScanOutcome{ScanStatus::finished, make_tree({path, {{"a", 7}, {"b", 5}}, {}})};
  };
  scan_and_wait("/slow");
  const auto done = sink->named("scan-done");
  ASSERT_EQ(done.size(), 1u);
  auto payload = nlohmann::json::parse(done[0].payload);
  EXPECT_GE(payload["elapsedMs"].get<std::uint64_t>(), 250u);
  payload.erase("elapsedMs");
  // Parsing and dumping sorts the keys by name, so this order differs from that of the event
  // itself.
  EXPECT_EQ(payload.dump(), R"({"denied":1,"dirs":3,"files":2,"measure":"disk","path":"/slow","readOnly":false,"rootId":0,"scanId":1,"size":12})");
}

TEST_F(ScanJob, AWalkPastTheEntryLimitGivesTooManyAndKeepsThePreviousTree) {
  ASSERT_TRUE(install_tree(*app, make_tree({"/old", {{"a.bin", 10}}, {}}), 0));
  // Four files, the folders a and b and the root make seven entries, one more than the limit of 6
  // set below.
  for (const char* name : {"a/1.txt", "a/2.txt", "b/3.txt", "4.txt"}) write_file(dir / name, "x");
  app->scan = [](const std::string& path, ScanState& state) { return scan_path_with(path, state, {.max_entries = 6}); };
  scan_and_wait(dir.path());
  const auto errors = sink->named("scan-error");
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].payload, "\"tooMany\"");
  EXPECT_TRUE(sink->named("scan-done").empty());
  EXPECT_EQ(call("get_path", R"({"id":0})").text, "\"/old\"");
}

TEST_F(ScanJob, StartScanEmptiesTheLastMoveRecord) {
  write_file(dir / "x.bin", "xx");
  scan_and_wait(dir.path());
  // x.bin is the only entry below the root, so it has id 1, and this is the app's first scan.
  const Reply trashed = call("trash_items", R"({"ids":[1],"scanId":1})");
  ASSERT_TRUE(trashed.ok) << trashed.text;
  EXPECT_FALSE(exists(dir / "x.bin"));
  scan_and_wait(dir.path());
  // The first scan's move could have been undone until the second scan began; now there is nothing
  // to put back.
  EXPECT_EQ(call("undo_trash").text, "0");
  EXPECT_FALSE(exists(dir / "x.bin"));  // still in the trash, where the user can restore it
  // The file left in the trash is cleared here, so it does not carry over into other tests.
  // XDG_DATA_HOME has to be set, as a string cannot be built from a null pointer.
  std::filesystem::remove_all(std::string(std::getenv("XDG_DATA_HOME")) + "/Trash");
}

}  // namespace
}  // namespace tallyroot
