// The history kept only in folders that are the user's own: a linked, foreign
// or shared data or history folder is refused with one line and scans go on
// without a history; inside the history, only our own snapshot files are ever
// read, pruned or cleared, whatever else is planted there.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>

#include <nlohmann/json.hpp>

#include "app/commands.hpp"
#include "app/history.hpp"
#include "tests/test_support.hpp"

namespace tallyroot {
namespace {

using namespace testing_support;
using namespace std::chrono_literals;
using nlohmann::json;
namespace fs = std::filesystem;

// Everything below `root`, each entry's kind and bytes (a link's target).
std::map<std::string, std::string> contents(const std::string& root) {
  std::map<std::string, std::string> out;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    const std::string path = it->path();
    const auto status = it->symlink_status();
    if (fs::is_symlink(status)) {
      out[path] = "link " + fs::read_symlink(it->path()).string();
    } else if (fs::is_regular_file(status)) {
      out[path] = "file " + read_file(path);
    } else if (fs::is_directory(status)) {
      out[path] = "folder";
    } else {
      out[path] = "other";
    }
  }
  return out;
}

// The commands over one data folder, and the scans they run.
class Session {
 public:
  explicit Session(const std::string& data) : commands_(app_, sink_, HostFacilities{nullptr, data}) {}
  ~Session() { app_->threads.wait_idle(30s); }

  json answer(std::string_view command, const json& args = json::object()) {
    const Reply r = commands_.call(command, args.dump());
    EXPECT_TRUE(r.ok) << command << ": " << r.text;
    return r.ok ? json::parse(r.text) : json();
  }
  Reply call(std::string_view command, const json& args) { return commands_.call(command, args.dump()); }

  // Scans `path` to its end (and its save, when there is a history); the scanId.
  std::uint64_t scan(const std::string& path) {
    const std::size_t before = sink_->named("scan-done").size();
    EXPECT_EQ(commands_.call("start_scan", json{{"path", path}}.dump()).text, "null");
    EXPECT_TRUE(app_->threads.wait_idle(30s));
    if (app_->history) {
      EXPECT_TRUE(app_->history->wait_saved(30s));
    }
    const auto done = sink_->named("scan-done");
    if (done.size() != before + 1) {
      ADD_FAILURE() << "no scan-done for " << path;
      return 0;
    }
    return json::parse(done.back().payload)["scanId"].get<std::uint64_t>();
  }

  bool keeps_history() const { return app_->history != nullptr; }

 private:
  std::shared_ptr<AppState> app_ = std::make_shared<AppState>();
  std::shared_ptr<RecordingSink> sink_ = std::make_shared<RecordingSink>();
  Commands commands_;
};

TEST(HistoryFolders, ALinkedForeignOrSharedFolderIsRefusedAndScansGoOn) {
  TempDir disk;
  write_file(disk / "d/f.txt", "scanned");
  struct Case {
    const char* what;
    // Sets up `data` (not yet there) below `base`; false when it cannot here.
    std::function<bool(const std::string& base, const std::string& data)> make;
    const char* reason;  // after the folder's path
    bool history;        // the history folder is the one refused
  };
  // A folder of the user's with files named as a root's snapshots: before,
  // pruning and clearing removed them through a linked history folder.
  auto victim = [&](const std::string& base) {
    const std::string folder = base + "/victim/" + HistoryStore::folder_name(disk.path(), false);
    for (int i = 1; i <= 15; ++i) write_file(folder + "/00000000000000" + (i < 10 ? "0" : "") + std::to_string(i) + ".snap", "mine");
    write_file(base + "/victim/notes.txt", "mine");
    return base + "/victim";
  };
  const bool root = geteuid() == 0;
  const std::vector<Case> cases = {
      {"history folder a link to the user's folder",
       [&](const std::string& base, const std::string& data) {
         fs::create_directory(data);
         fs::create_directory_symlink(victim(base), data + "/history");
         return true;
       },
       "is a symbolic link", true},
      {"data folder a link",
       [&](const std::string& base, const std::string& data) {
         fs::create_directory_symlink(victim(base), data);
         return true;
       },
       "is a symbolic link", false},
      {"history folder a link to nowhere",
       [&](const std::string&, const std::string& data) {
         fs::create_directory(data);
         fs::create_symlink("/nonexistent/tallyroot", data + "/history");
         return true;
       },
       "is a symbolic link", true},
      {"history folder anyone may write in, sticky or not",
       [&](const std::string&, const std::string& data) {
         fs::create_directories(data + "/history");
         return chmod((data + "/history").c_str(), 01777) == 0;
       },
       "can be written by other users", true},
      {"data folder its group may write in",
       [&](const std::string&, const std::string& data) {
         fs::create_directory(data);
         return chmod(data.c_str(), 0770) == 0;
       },
       "can be written by other users", false},
      {"history folder of another user",
       [&](const std::string&, const std::string& data) {
         fs::create_directories(data + "/history");
         return root && chown((data + "/history").c_str(), 4242, 4242) == 0;
       },
       "belongs to another user", true},
      {"data folder of another user",
       [&](const std::string&, const std::string& data) {
         fs::create_directories(data + "/history");
         return root && chown(data.c_str(), 4242, 4242) == 0;
       },
       "belongs to another user", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir base;
    const std::string data = base / "data";
    if (!c.make(base.path(), data)) {
      std::printf("skipped (needs root to give a folder away): %s\n", c.what);
      continue;
    }
    const auto before = contents(base.path());

    ::testing::internal::CaptureStderr();
    Session session(data);
    const std::string errors = ::testing::internal::GetCapturedStderr();
    const std::string refused = c.history ? data + "/history" : data;
    EXPECT_EQ(errors, "tallyroot: no history of scans is kept: " + refused + " " + c.reason + "\n");
    EXPECT_FALSE(session.keeps_history());

    EXPECT_NE(session.scan(disk.path()), 0u);
    const std::uint64_t id = session.scan(disk.path());
    EXPECT_EQ(session.answer("list_snapshots"), json::array());
    EXPECT_EQ(session.call("compare_snapshot", {{"scanId", id}, {"key", "0000000000000015"}}).text, "niet gevonden");
    EXPECT_EQ(session.answer("clear_history"), (json{{"removed", 0}}));
    EXPECT_EQ(contents(base.path()), before) << "nothing below the refused folder changed";
  }
}

// Inside a history folder of the user's: a pipe, links and a file that only
// bears a snapshot's name. Listing neither waits on the pipe nor follows a
// link; pruning and clearing take our snapshots only.
TEST(HistoryFolders, OnlyOurOwnSnapshotFilesAreReadPrunedOrCleared) {
  TempDir base;
  TempDir disk;
  write_file(disk / "d/f.txt", "scanned");
  const std::string data = base / "data";
  write_file(base / "secret.txt", "the user's own file");
  const std::string elsewhere = base / ("elsewhere/" + HistoryStore::folder_name("/other", false));
  write_file(elsewhere + "/0000000000000001.snap", "mine");

  Session session(data);
  ASSERT_TRUE(session.keeps_history());
  session.scan(disk.path());
  const std::string folder = data + "/history/" + HistoryStore::folder_name(disk.path(), false);
  ASSERT_EQ(mkfifo((folder + "/0000000000000002.snap").c_str(), 0600), 0);
  fs::create_symlink(base / "secret.txt", folder + "/0000000000000003.snap");
  write_file(folder + "/0000000000000004.snap", "not a snapshot");
  fs::create_directory_symlink(elsewhere, data + "/history/" + HistoryStore::folder_name("/other", false));
  const auto outside = contents(base / "elsewhere");
  const std::string secret = read_file(base / "secret.txt");

  ::testing::internal::CaptureStderr();
  const std::uint64_t id = session.scan(disk.path());
  const json listed = session.answer("list_snapshots");
  for (const char* key : {"0000000000000002", "0000000000000003", "0000000000000004"}) {
    EXPECT_EQ(session.call("compare_snapshot", {{"scanId", id}, {"key", key}}).text, "onleesbare momentopname") << key;
  }
  const std::string errors = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(listed.size(), 1u) << listed;
  EXPECT_NE(errors.find("0000000000000002.snap: not a regular file"), std::string::npos) << errors;
  EXPECT_NE(errors.find("0000000000000003.snap: is a symbolic link"), std::string::npos) << errors;
  EXPECT_NE(errors.find("0000000000000004.snap: not a snapshot file"), std::string::npos) << errors;

  // Twelve scans in all: the two oldest of ours go, the planted names (the
  // oldest keys of the folder) stay.
  for (int i = 0; i < 10; ++i) session.scan(disk.path());
  EXPECT_EQ(session.answer("list_snapshots").size(), kKeptSnapshots - 1);
  auto planted = [&] {
    return std::vector<bool>{fs::is_fifo(fs::symlink_status(folder + "/0000000000000002.snap")),
                             fs::is_symlink(fs::symlink_status(folder + "/0000000000000003.snap")),
                             exists(folder + "/0000000000000004.snap")};
  };
  EXPECT_EQ(planted(), (std::vector<bool>{true, true, true}));

  EXPECT_EQ(session.answer("clear_history"), (json{{"removed", kKeptSnapshots}}));
  EXPECT_EQ(planted(), (std::vector<bool>{true, true, true}));
  EXPECT_EQ(read_file(base / "secret.txt"), secret);
  EXPECT_EQ(contents(base / "elsewhere"), outside);
}

}  // namespace
}  // namespace tallyroot
