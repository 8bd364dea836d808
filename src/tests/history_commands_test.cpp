// The history through the bridge commands, around real scans of a temporary
// folder: what grew and shrank since an earlier scan, and the commands' errors.

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include <nlohmann/json.hpp>

#include "app/commands.hpp"
#include "app/history.hpp"
#include "tests/snapshot_fixtures.hpp"
#include "tests/test_support.hpp"
#include "tests/tree_builder.hpp"
#include "app/wire.hpp"

namespace tallyroot {
namespace {

using namespace testing_support;
using namespace std::chrono_literals;
using nlohmann::json;

constexpr std::uint64_t MiB = 1u << 20;

// A file of `size` bytes that takes no room: scans here count apparent sizes.
void sized_file(const std::string& path, std::uint64_t size) {
  write_file(path, "");
  ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(size)), 0) << path;
}

class HistoryCommands : public ::testing::Test {
 protected:
  void TearDown() override { EXPECT_TRUE(app->threads.wait_idle(30s)); }

  Reply call(std::string_view command, const json& args = json::object()) {
    return commands.call(command, args.dump());
  }
  json answer(std::string_view command, const json& args = json::object()) {
    const Reply r = call(command, args);
    EXPECT_TRUE(r.ok) << command << ": " << r.text;
    return r.ok ? json::parse(r.text) : json();
  }

  // Scans `path` and waits until the job has ended and its snapshot is saved;
  // answers the new scanId.
  std::uint64_t scan(const std::string& path, bool apparent = true) {
    const std::size_t before = sink->named("scan-done").size();
    EXPECT_EQ(call("start_scan", {{"path", path}, {"apparent", apparent}}).text, "null");
    EXPECT_TRUE(app->threads.wait_idle(30s));
    EXPECT_TRUE(app->history->wait_saved(30s));
    const auto done = sink->named("scan-done");
    if (done.size() != before + 1) {
      ADD_FAILURE() << "no scan-done";
      return 0;
    }
    return json::parse(done.back().payload)["scanId"].get<std::uint64_t>();
  }

  // The id of the folder at `path` below the root, through get_children.
  std::uint32_t id_of(const std::string& path) {
    std::uint32_t id = 0;
    std::size_t from = 0;
    while (from < path.size()) {
      const std::size_t slash = std::min(path.find('/', from), path.size());
      const std::string name = path.substr(from, slash - from);
      bool found = false;
      for (const json& item : answer("get_children", {{"id", id}, {"offset", 0}, {"limit", 2000}})) {
        if (item["name"] == name) {
          id = item["id"];
          found = true;
        }
      }
      EXPECT_TRUE(found) << path;
      from = slash + 1;
    }
    return id;
  }

  TempDir data;
  TempDir disk;
  std::shared_ptr<AppState> app = std::make_shared<AppState>();
  std::shared_ptr<RecordingSink> sink = std::make_shared<RecordingSink>();
  Commands commands{app, sink, HostFacilities{nullptr, data.path()}};
};

// Before: photos 3 MiB, old 4 MiB (2 MiB of it in old/sub), logs 2 MiB,
// deep/a/b/c 1.5 MiB, small 10 bytes.
// After: photos gains a 1 MiB file, old is removed, logs/app.log grows to
// 5 MiB, deep/a/b/c gains a 4 MiB file, added (2 MiB, added/inner 3 MiB) is new:
// to the snapshot, which keeps no folder under 1 MiB, it grew past 1 MiB.
TEST_F(HistoryCommands, TwoScansAroundAChangeShowExactlyItsDeltas) {
  const std::string root = disk.path();
  sized_file(disk / "photos/a.jpg", 3 * MiB);
  sized_file(disk / "old/x.bin", 2 * MiB);
  sized_file(disk / "old/sub/y.bin", 2 * MiB);
  sized_file(disk / "logs/app.log", 2 * MiB);
  sized_file(disk / "deep/a/b/c/f.dat", 3 * MiB / 2);
  sized_file(disk / "small/s.txt", 10);
  // Each folder's own size counts with its files: `own` has them per path.
  std::map<std::string, std::uint64_t> own;
  auto note_own = [&] {
    own.clear();
    for (const char* p : {"photos", "old", "logs", "deep/a/b/c", "added"})
      own[p] = exists(disk / p) ? own_sizes_below(disk / p) : 0;
    own[""] = own_sizes_below(root);
  };
  note_own();
  const std::map<std::string, std::uint64_t> own_before = own;
  const std::uint64_t total_before = 3 * MiB + 4 * MiB + 2 * MiB + 3 * MiB / 2 + 10 + own_before.at("");
  const std::uint64_t first = scan(root);
  EXPECT_EQ(answer("list_snapshots"), json::array()) << "the current tree's own snapshot is not offered";

  sized_file(disk / "photos/b.jpg", 1 * MiB);
  std::filesystem::remove_all(disk / "old");
  sized_file(disk / "logs/app.log", 5 * MiB);
  sized_file(disk / "deep/a/b/c/g.dat", 4 * MiB);
  sized_file(disk / "added/n.bin", 2 * MiB);
  sized_file(disk / "added/inner/m.bin", 3 * MiB);
  note_own();
  const std::uint64_t total_after =
      total_before - own_before.at("") + 1 * MiB - 4 * MiB + 3 * MiB + 4 * MiB + 5 * MiB + own.at("");
  const std::uint64_t second = scan(root);
  ASSERT_NE(first, second);

  const json list = answer("list_snapshots");
  ASSERT_EQ(list.size(), 1u) << list;
  EXPECT_EQ(list[0]["size"], total_before);
  EXPECT_EQ(list[0]["files"], 6);
  const auto now = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
  EXPECT_LE(list[0]["time"].get<std::int64_t>(), now.count());
  EXPECT_GT(list[0]["time"].get<std::int64_t>(), now.count() - 600);
  const std::string key = list[0]["key"];

  EXPECT_EQ(call("get_growth", {{"limit", 10}}).text, "geen vergelijking");
  const json compared = answer("compare_snapshot", {{"scanId", second}, {"key", key}});
  EXPECT_EQ(compared, (json{{"key", key}, {"time", list[0]["time"]}, {"before", total_before}, {"size", total_after}, {"threshold", MiB}}));

  const json growth = answer("get_growth", {{"limit", 10}});
  auto change = [&](const std::string& path, const char* status, std::uint64_t size, std::uint64_t before,
                    std::uint32_t id) {
    const std::string name = path.substr(path.rfind('/') + 1);
    return json{{"id", id}, {"name", name}, {"path", path}, {"size", size}, {"before", before}, {"status", status}};
  };
  // deep, deep/a and deep/a/b grew by c's 4 MiB only: c alone is listed; the
  // new added/inner is part of the new folder added.
  const json grew = json::array({
      change("added", "past", 5 * MiB + own.at("added"), 0, id_of("added")),
      change("deep/a/b/c", "grown", 11 * MiB / 2 + own.at("deep/a/b/c"), 3 * MiB / 2 + own_before.at("deep/a/b/c"),
             id_of("deep/a/b/c")),
      change("logs", "grown", 5 * MiB + own.at("logs"), 2 * MiB + own_before.at("logs"), id_of("logs")),
      change("photos", "grown", 4 * MiB + own.at("photos"), 3 * MiB + own_before.at("photos"), id_of("photos")),
  });
  EXPECT_EQ(growth["grew"], grew) << growth.dump(1);
  // A gone folder points at its nearest folder still there: the root. Its sub
  // is gone with it and not listed again.
  const json old_gone = change("old", "gone", 0, 4 * MiB + own_before.at("old"), 0);
  EXPECT_EQ(growth["shrank"], json::array({old_gone})) << growth.dump(1);
  const json top = answer("get_growth", {{"limit", 2}});
  EXPECT_EQ(top["grew"], json::array({grew[0], grew[1]}));

  // Sizes then, parallel to the ids; "past" for a folder now above the
  // threshold that the snapshot would have kept; null for a file, a folder
  // under the threshold then and now, and an unknown id.
  const std::uint32_t file_id = id_of("photos") + 1;
  const json changes = answer("get_changes", {{"ids", {0, id_of("photos"), id_of("added"), id_of("deep/a/b/c"),
                                                       id_of("small"), file_id, 99999, id_of("added/inner")}}});
  EXPECT_EQ(changes, (json{total_before, 3 * MiB + own_before.at("photos"), "past",
                            3 * MiB / 2 + own_before.at("deep/a/b/c"), nullptr, nullptr, nullptr, "past"}));

  // A folder moved to the trash since then counts as gone.
  const std::uint32_t logs = id_of("logs");
  ASSERT_TRUE(answer("trash_items", {{"ids", {logs}}, {"scanId", second}}).is_object());
  const json after_trash = answer("get_growth", {{"limit", 10}});
  EXPECT_EQ(after_trash["shrank"],
            json::array({old_gone, change("logs", "gone", 0, 2 * MiB + own_before.at("logs"), 0)}))
      << after_trash.dump(1);
  EXPECT_EQ(answer("get_changes", {{"ids", {logs}}}), json::array({nullptr}));

  // null clears the comparison.
  EXPECT_EQ(answer("compare_snapshot", {{"scanId", second}, {"key", nullptr}}), json());
  EXPECT_EQ(call("get_growth", {{"limit", 10}}).text, "geen vergelijking");
  EXPECT_EQ(answer("get_changes", {{"ids", {0}}}), json::array({nullptr}));
}

// The answers' exact bytes: keys in their order, compact.
TEST_F(HistoryCommands, AnswersInTheirExactEncoding) {
  sized_file(disk / "a/f.bin", 1 * MiB);
  sized_file(disk / "b q/g.bin", 2 * MiB);
  // The folders' own sizes count with their files.
  const std::uint64_t own_a = own_size_of(disk / "a"), own_b = own_size_of(disk / "b q");
  const std::uint64_t before = 3 * MiB + own_sizes_below(disk.path());
  scan(disk.path());
  sized_file(disk / "a/f.bin", 3 * MiB);
  std::filesystem::remove_all(to_fs_path(disk / "b q"));
  const std::uint64_t after = 3 * MiB + own_sizes_below(disk.path());
  const std::uint64_t second = scan(disk.path());
  const std::string n_before = std::to_string(before), n_after = std::to_string(after);
  const Reply list = call("list_snapshots");
  const json parsed = json::parse(list.text);
  ASSERT_EQ(parsed.size(), 1u);
  const std::string key = parsed[0]["key"];
  const std::string time = std::to_string(parsed[0]["time"].get<std::int64_t>());
  EXPECT_EQ(list.text, "[{\"key\":\"" + key + "\",\"time\":" + time + ",\"size\":" + n_before + ",\"files\":2}]");
  EXPECT_EQ(call("compare_snapshot", {{"scanId", second}, {"key", key}}).text,
            "{\"key\":\"" + key + "\",\"time\":" + time + ",\"before\":" + n_before + ",\"size\":" + n_after +
                ",\"threshold\":1048576}");
  const std::uint32_t a = id_of("a");
  // Built piece by piece: a literal + a temporary string trips GCC 12's -Wrestrict on MinGW.
  std::string growth = "{\"grew\":[{\"id\":";
  growth += std::to_string(a);
  growth += ",\"name\":\"a\",\"path\":\"a\",\"size\":";
  growth += std::to_string(3 * MiB + own_a);
  growth += ",\"before\":";
  growth += std::to_string(1 * MiB + own_a);
  growth += ",\"status\":\"grown\"}],\"shrank\":[{\"id\":0,\"name\":\"b q\",\"path\":\"b q\",\"size\":0,\"before\":";
  growth += std::to_string(2 * MiB + own_b);
  growth += ",\"status\":\"gone\"}],\"threshold\":1048576}";
  EXPECT_EQ(call("get_growth", {{"limit", 5}}).text, growth);
  std::string changes = "[";
  changes += std::to_string(1 * MiB + own_a);
  changes += "," + n_before + ",null]";
  EXPECT_EQ(call("get_changes", {{"ids", {a, 0, 99999}}}).text, changes);
  EXPECT_EQ(call("get_changes", {{"ids", json::array()}}).text, "[]");
  EXPECT_EQ(call("clear_history").text, "{\"removed\":2}");
}

TEST_F(HistoryCommands, ANewTreeEndsTheComparisonAndEachMeasureHasItsOwnHistory) {
  sized_file(disk / "d/f", 2 * MiB);
  scan(disk.path());
  const std::uint64_t second = scan(disk.path());
  const json list = answer("list_snapshots");
  ASSERT_EQ(list.size(), 1u);
  ASSERT_TRUE(call("compare_snapshot", {{"scanId", second}, {"key", list[0]["key"]}}).ok);
  EXPECT_EQ(answer("get_growth", {{"limit", 5}}),
            (json{{"grew", json::array()}, {"shrank", json::array()}, {"threshold", MiB}}));

  const std::uint64_t third = scan(disk.path());
  EXPECT_EQ(call("get_growth", {{"limit", 5}}).text, "geen vergelijking");
  EXPECT_EQ(call("compare_snapshot", {{"scanId", second}, {"key", list[0]["key"]}}).text, "verouderde scan");
  EXPECT_EQ(answer("list_snapshots").size(), 2u);

  // Disk usage is another measure: nothing to compare with yet.
  const std::uint64_t fourth = scan(disk.path(), false);
  EXPECT_EQ(answer("list_snapshots"), json::array());
  EXPECT_NE(third, 0u);

  // A tree opened from a file has no history here, even of the same root.
  const std::string saved = data / "saved.json";
  ASSERT_TRUE(call("export_scan", {{"path", saved}, {"scanId", fourth}}).ok);
  const json opened = answer("open_scan", {{"path", saved}, {"apparent", true}});
  EXPECT_EQ(opened["path"], disk.path());
  EXPECT_EQ(answer("list_snapshots"), json::array());
  EXPECT_EQ(call("compare_snapshot", {{"scanId", opened["scanId"]}, {"key", list[0]["key"]}}).text,
            "alleen-lezen scan");
}

TEST_F(HistoryCommands, BadCallsGetClearErrors) {
  struct Case {
    const char* command;
    json args;
    const char* text;
  };
  const std::vector<Case> no_tree = {
      {"compare_snapshot", {{"scanId", 1}, {"key", "0000000000000001"}}, "geen scan"},
      {"get_growth", {{"limit", 5}}, "geen vergelijking"},
  };
  for (const Case& c : no_tree) EXPECT_EQ(call(c.command, c.args).text, c.text) << c.command;
  EXPECT_EQ(answer("list_snapshots"), json::array());
  EXPECT_EQ(answer("get_changes", {{"ids", {0, 1}}}), json::array({nullptr, nullptr}));

  sized_file(disk / "d/f", 2 * MiB);
  const std::uint64_t first = scan(disk.path());
  const std::uint64_t id = scan(disk.path());
  const std::string key = answer("list_snapshots")[0]["key"];
  const std::string folder = data / ("history/" + HistoryStore::folder_name(disk.path(), true));
  write_file(folder + "/0000000000000001.snap", "broken");
  json too_many = json::array();
  for (int i = 0; i <= 1000; ++i) too_many.push_back(i);
  const std::vector<Case> cases = {
      {"compare_snapshot", {{"scanId", first}, {"key", key}}, "verouderde scan"},
      {"compare_snapshot", {{"scanId", id}, {"key", "9999999999999999"}}, "niet gevonden"},
      {"compare_snapshot", {{"scanId", id}, {"key", "../../etc/passwd"}}, "niet gevonden"},
      {"compare_snapshot", {{"scanId", id}, {"key", "0000000000000001"}}, "onleesbare momentopname"},
      {"compare_snapshot", {{"scanId", id}}, R"(invalid argument "key" for command "compare_snapshot": missing)"},
      {"compare_snapshot",
       {{"scanId", id}, {"key", 5}},
       R"(invalid argument "key" for command "compare_snapshot": expected a string or null, found number 5)"},
      // Reported as get_crumb_lists reports its own limit.
      {"get_changes", {{"ids", too_many}}, "te veel ids"},
      {"get_growth", {{"limit", -1}}, nullptr},
  };
  ::testing::internal::CaptureStderr();
  for (const Case& c : cases) {
    const Reply r = call(c.command, c.args);
    EXPECT_FALSE(r.ok) << c.command << " " << c.args;
    if (c.text) {
      EXPECT_EQ(r.text, c.text) << c.args;
    }
  }
  EXPECT_EQ(answer("list_snapshots").size(), 1u) << "the broken file is passed over";
  const std::string errors = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(errors.find("0000000000000001.snap: not a snapshot file"), std::string::npos) << errors;
}

TEST_F(HistoryCommands, ClearingRemovesEverySnapshotAndTheComparison) {
  sized_file(disk / "d/f", 2 * MiB);
  scan(disk.path());
  scan(disk.path(), false);
  const std::uint64_t id = scan(disk.path());
  const json list = answer("list_snapshots");
  ASSERT_EQ(list.size(), 1u);
  ASSERT_TRUE(call("compare_snapshot", {{"scanId", id}, {"key", list[0]["key"]}}).ok);
  EXPECT_EQ(answer("clear_history"), (json{{"removed", 3}}));
  EXPECT_EQ(call("get_growth", {{"limit", 5}}).text, "geen vergelijking");
  EXPECT_EQ(answer("list_snapshots"), json::array());
  EXPECT_EQ(answer("clear_history"), (json{{"removed", 0}}));
}

std::vector<std::string> snap_names(const std::string& folder) {
  std::vector<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(to_fs_path(folder))) {
    std::string name = from_fs_path(e.path().filename());
    if (name.ends_with(".snap")) out.push_back(std::move(name));
  }
  std::sort(out.begin(), out.end());
  return out;
}

// Snapshots planted in the history folder: one named far ahead of the clock
// (whose key plus one has 17 digits) and a chain of more folders than a
// snapshot keeps, which packs into a few hundred bytes. Neither is offered or
// compared with; later scans are listed and compared as usual.
TEST_F(HistoryCommands, PlantedSnapshotsAreNeitherOfferedNorFollowed) {
  sized_file(disk / "d/f", 2 * MiB);
  scan(disk.path());
  const std::string folder = data / ("history/" + HistoryStore::folder_name(disk.path(), true));
  const std::vector<std::string> saved = snap_names(folder);
  ASSERT_EQ(saved.size(), 1u);
  const std::string first = saved[0].substr(0, 16);
  const std::string copy = read_file(folder + "/" + saved[0]);
  write_file(folder + "/9999999999999999.snap", copy);
  write_file(folder + "/10000000000000000.snap", copy);
  SnapshotHeader bomb = empty_root(disk.path());
  bomb.apparent = true;
  const std::string chained = write_snapshot(bomb, chain(kMaxSnapshotFolders + 1));
  ASSERT_LT(chained.size(), 4096u);
  write_file(folder + "/0000000000000001.snap", chained);

  ::testing::internal::CaptureStderr();
  const std::uint64_t second = scan(disk.path());
  EXPECT_EQ(answer("list_snapshots")[0]["key"], first);
  EXPECT_EQ(answer("list_snapshots").size(), 1u);
  EXPECT_EQ(call("compare_snapshot", {{"scanId", second}, {"key", "9999999999999999"}}).text, "niet gevonden");
  EXPECT_EQ(call("compare_snapshot", {{"scanId", second}, {"key", "0000000000000001"}}).text,
            "onleesbare momentopname");
  const std::uint64_t third = scan(disk.path());
  const json listed = answer("list_snapshots");
  const std::string errors = ::testing::internal::GetCapturedStderr();
  ASSERT_EQ(listed.size(), 2u) << listed;
  EXPECT_EQ(listed[1]["key"], first);
  const std::string newer = listed[0]["key"];
  EXPECT_GT(newer, first);
  EXPECT_TRUE(answer("compare_snapshot", {{"scanId", third}, {"key", newer}}).is_object());
  for (const std::string& name : snap_names(folder)) {
    EXPECT_TRUE(name.size() == 21 || name == "10000000000000000.snap") << name;
  }
  EXPECT_NE(errors.find("9999999999999999.snap: named for a time to come"), std::string::npos) << errors;
  EXPECT_NE(errors.find("0000000000000001.snap: implausible folder count"), std::string::npos) << errors;

  // Both planted files are snapshots of ours by their headers: clearing
  // takes them with the three scans. The name that is not a key stays.
  EXPECT_EQ(answer("clear_history"), (json{{"removed", 5}}));
  EXPECT_EQ(snap_names(folder), std::vector<std::string>{"10000000000000000.snap"});
}

// The saver reads the tree it was handed while moves to the trash change it;
// whatever it saw, each snapshot it writes is whole and readable.
TEST_F(HistoryCommands, MovesToTheTrashWhileASaveRuns) {
  for (const char* name : {"d0", "d1", "d2", "d3", "d4", "d5", "d6", "d7"}) sized_file(disk / name + "/f", 2 * MiB);
  // The whole tree, or the tree without one folder (its file and its own size).
  const std::uint64_t whole = 16 * MiB + own_sizes_below(disk.path());
  std::vector<std::uint64_t> sizes{whole};
  for (const char* name : {"d0", "d1", "d2", "d3", "d4", "d5", "d6", "d7"})
    sizes.push_back(whole - 2 * MiB - own_size_of(disk / name));
  for (int round = 0; round < 4; ++round) {
    const std::size_t done = sink->named("scan-done").size();
    ASSERT_EQ(call("start_scan", {{"path", disk.path()}, {"apparent", true}}).text, "null");
    ASSERT_TRUE(sink->wait_closing(done + 1));
    const json event = json::parse(sink->named("scan-done").back().payload);
    const json children = answer("get_children", {{"id", 0}, {"offset", 0}, {"limit", 10}});
    ASSERT_TRUE(answer("trash_items", {{"ids", {children[0]["id"]}}, {"scanId", event["scanId"]}}).is_object());
    ASSERT_EQ(answer("undo_trash"), 1);
  }
  ASSERT_TRUE(app->threads.wait_idle(30s));
  ASSERT_TRUE(app->history->wait_saved(30s));
  const json list = answer("list_snapshots");
  EXPECT_EQ(list.size(), 3u) << list;
  for (const json& s : list)
    EXPECT_NE(std::find(sizes.begin(), sizes.end(), s["size"].get<std::uint64_t>()), sizes.end()) << s;
}

TEST(HistoryOff, WithoutADataFolderNothingIsSavedAndTheCommandsAnswerEmpty) {
  auto app = std::make_shared<AppState>();
  auto sink = std::make_shared<RecordingSink>();
  Commands commands(app, sink, {});
  TempDir disk;
  sized_file(disk / "d/f", 2 * MiB);
  ASSERT_EQ(commands.call("start_scan", json{{"path", disk.path()}}.dump()).text, "null");
  ASSERT_TRUE(app->threads.wait_idle(30s));
  EXPECT_FALSE(app->history);
  EXPECT_EQ(commands.call("list_snapshots", "{}").text, "[]");
  EXPECT_EQ(commands.call("clear_history", "{}").text, R"({"removed":0})");
  EXPECT_EQ(commands.call("compare_snapshot", R"({"scanId":1,"key":"0000000000000001"})").text, "niet gevonden");
}

}  // namespace
}  // namespace tallyroot
