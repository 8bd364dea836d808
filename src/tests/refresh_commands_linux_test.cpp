// refresh_folder through the commands, on real files in a temporary folder
// and a private trash (environment_test.cpp): the refreshed tree answers as
// a fresh scan does, old ids are refused, and nothing on the disk is lost.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>

#include <nlohmann/json.hpp>

#include "app/commands.hpp"
#include "app/folder_refresh.hpp"
#include "scanner.hpp"
#include "tests/commands_on_disk_linux.hpp"
#include "tests/test_support.hpp"

namespace tallyroot {
namespace {

using namespace testing_support;
using namespace std::chrono_literals;
using nlohmann::json;
namespace fs = std::filesystem;

// Ids differ between a refreshed tree and a fresh scan once nodes moved:
// the answers are compared without them.
json without_ids(json j) {
  if (j.is_object()) {
    j.erase("id");
    for (auto& [key, value] : j.items()) value = without_ids(value);
  } else if (j.is_array()) {
    for (auto& value : j) value = without_ids(value);
  }
  return j;
}

class RefreshCommands : public CommandsOnDisk {
 protected:
  RefreshCommands() : CommandsOnDisk("home") {}

  void scan(const std::string& extra = "") {
    ASSERT_EQ(call("start_scan", "{\"path\":" + quote(dir.path()) + ",\"apparent\":true" + extra + "}").text, "null");
    ASSERT_TRUE(app->threads.wait_idle(30s));
    scan_id = json::parse(sink->named("scan-done").back().payload)["scanId"];
  }

  Reply refresh(NodeId id) { return refresh_in(scan_id, id); }
  Reply refresh_in(std::uint64_t scan, NodeId id) {
    const Reply r = call("refresh_folder", json{{"id", id}, {"scanId", scan}}.dump());
    if (r.ok) scan_id = json::parse(r.text)["scanId"];
    return r;
  }

  // What the page is shown of the whole tree: the view, the largest files
  // and the categories, without ids.
  json answers() {
    return without_ids(json{json::parse(call("get_view", R"({"id":0,"depth":16,"minRatio":0})").text),
                            json::parse(call("get_largest", R"({"id":0,"limit":50})").text),
                            json::parse(call("get_categories", R"({"id":0})").text)});
  }

  // The tree written as a saved scan, without the time it was written.
  std::string export_text(const std::string& name) {
    const std::string file = out.path() + "/" + name;
    const Reply r = call("export_scan", json{{"path", file}, {"scanId", scan_id}}.dump());
    EXPECT_TRUE(r.ok) << r.text;
    std::string text = read_file(file);
    fs::remove(file);
    const auto at = text.find("\"timestamp\":");
    if (at != std::string::npos) text.erase(at, text.find_first_of(",}", at) - at);
    return text;
  }

  Reply trash(const std::vector<NodeId>& ids) { return call("trash_items", json{{"ids", ids}, {"scanId", scan_id}}.dump()); }

  TempDir out;  // for exports, outside the scanned folder
  std::uint64_t scan_id = 0;
};

TEST_F(RefreshCommands, AnswersAsAFreshScanAfterEachChange) {
  struct Change {
    const char* what;
    std::function<void(const TempDir&)> apply;
  };
  const Change changes[] = {
      {"added", [](const TempDir& d) {
         write_file(d / "docs/new.mp4", std::string(9000, 'n'));
         write_file(d / "docs/more/deeper/x.zip", std::string(33, 'x'));
       }},
      {"grown", [](const TempDir& d) { write_file(d / "docs/inner/c.txt", std::string(7777, 'd')); }},
      {"removed", [](const TempDir& d) {
         fs::remove(d / "docs/a.txt");
         fs::remove_all(d / "docs/inner");
       }},
      {"renamed", [](const TempDir& d) {
         fs::rename(d / "docs/a.txt", d / "docs/renamed.jpg");
         fs::rename(d / "docs/inner", d / "docs/outer");
       }},
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.what);
    TearDown();
    fs::remove_all(dir.path());
    fs::create_directory(dir.path());
    SetUp();
    scan();
    const NodeId docs = id_of("docs"), keep = id_of("keep/k.txt");
    change.apply(dir);
    const Reply r = refresh(docs);
    ASSERT_TRUE(r.ok) << r.text;
    const json reply = json::parse(r.text);
    EXPECT_EQ(reply["id"], docs);
    const json refreshed = answers();
    const std::string exported = export_text("refreshed.json");
    // The folder keeps its id; a file after it is where the shift says.
    EXPECT_EQ(id_of("docs"), docs);
    const NodeId end = reply["end"], moved_keep = keep >= end ? keep + reply["shift"].get<std::int64_t>() : keep;
    EXPECT_EQ(id_of("keep/k.txt"), moved_keep);
    scan();
    EXPECT_EQ(refreshed, answers());
    EXPECT_EQ(exported, export_text("fresh.json"));
    EXPECT_EQ(reply["rootSize"], json::parse(call("get_view", R"({"id":0,"depth":0,"minRatio":0})").text)["size"]);
  }
}

TEST_F(RefreshCommands, OldIdsAreRefusedAndTheDiskStays) {
  scan();
  const std::uint64_t before = scan_id;
  const NodeId a = id_of("docs/a.txt"), big = id_of("big.bin");
  write_file(dir / "docs/0-first.bin", std::string(10, 'z'));
  ASSERT_TRUE(refresh(id_of("docs")).ok);
  ASSERT_NE(scan_id, before);
  const auto bytes = disk();
  // Ids of the tree before the refresh, below the folder or not.
  EXPECT_EQ(call("trash_items", json{{"ids", {a, big}}, {"scanId", before}}.dump()).text, "verouderde scan");
  EXPECT_EQ(refresh_in(before, id_of("docs")).text, "verouderde scan");
  EXPECT_EQ(disk(), bytes);
  // The new ids work.
  EXPECT_EQ(trash({id_of("big.bin")}).text, R"({"count":1,"freed":5000,"skipped":[],"staysOnDisk":true})");
}

TEST_F(RefreshCommands, BadCallsGetAClearErrorAndChangeNothing) {
  EXPECT_EQ(refresh_in(1, 0).text, "geen scan");
  scan();
  const json shown = answers();
  const std::uint64_t id = scan_id;
  EXPECT_EQ(refresh(id_of("big.bin")).text, "geen map");
  EXPECT_EQ(refresh(4000000).text, "onbekend");
  EXPECT_FALSE(call("refresh_folder", R"({"id":1})").ok);
  EXPECT_FALSE(call("refresh_folder", R"({"id":-1,"scanId":1})").ok);
  EXPECT_FALSE(call("refresh_folder", R"({"id":"1","scanId":1})").ok);
  fs::remove_all(dir / "docs");
  EXPECT_EQ(refresh(id_of("docs")).text, "niet gevonden");
  EXPECT_EQ(scan_id, id);
  EXPECT_EQ(answers(), shown);
  // A folder the trash took is not there to refresh either.
  const NodeId keep = id_of("keep");
  ASSERT_TRUE(trash({keep}).ok);
  EXPECT_EQ(refresh(keep).text, "niet gevonden");
  EXPECT_EQ(scan_id, id);
}

// A folder swapped for a link to elsewhere: a scan lists no link as a
// folder, so the refresh walks nothing through it, even when the swap comes
// after the check.
TEST_F(RefreshCommands, AFolderSwappedForALinkIsNotWalked) {
  TempDir elsewhere;
  write_file(elsewhere / "secret.bin", std::string(9999, 's'));
  scan();
  const json shown = answers();
  const NodeId docs = id_of("docs");
  fs::rename(dir / "docs", dir / "docs.old");
  fs::create_directory_symlink(elsewhere.path(), dir / "docs");
  EXPECT_EQ(refresh(docs).text, "niet gevonden");
  EXPECT_EQ(answers(), shown);

  ScanState state;
  ScanOptions options;
  options.follow_root_link = false;
  const ScanOutcome walked = scan_path_with(dir / "docs", state, options);
  if (walked.tree) {
    EXPECT_EQ(walked.tree->files(0), 0u) << "nothing listed through the link";
  }
}

TEST_F(RefreshCommands, AnUnreadableFolderKeepsWhatTheTreeKnew) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every folder";
  scan();
  const json shown = answers();
  ::chmod((dir / "docs").c_str(), 0);
  EXPECT_EQ(refresh(id_of("docs")).text, "geen toegang");
  ::chmod((dir / "docs").c_str(), 0755);
  EXPECT_EQ(answers(), shown);
}

// Path globs are relative to the scanned folder, and a rescan of a folder
// below it leaves out what the scan left out.
TEST_F(RefreshCommands, KeepsTheScansExclusionRules) {
  write_file(dir / "docs/inner/skip.iso", std::string(40, 's'));
  scan(R"(,"exclude":["docs/inner","*.iso"])");
  write_file(dir / "docs/inner/more.txt", std::string(50, 'm'));
  write_file(dir / "docs/new.iso", std::string(60, 'i'));
  write_file(dir / "docs/new.txt", std::string(70, 't'));
  ASSERT_TRUE(refresh(id_of("docs")).ok);
  const json refreshed = answers();
  EXPECT_EQ(id_of("docs/inner"), kNoNode);
  EXPECT_EQ(id_of("docs/new.iso"), kNoNode);
  scan(R"(,"exclude":["docs/inner","*.iso"])");
  EXPECT_EQ(refreshed, answers());
}

// An undo after a refresh: every file comes back from the trash. A node the
// refresh replaced does not go back into the tree (the next refresh finds
// it); one outside the folder does, at its moved id.
TEST_F(RefreshCommands, UndoAfterARefreshRestoresEveryFile) {
  scan();
  const auto bytes = disk();
  ASSERT_TRUE(trash({id_of("docs/a.txt"), id_of("keep/k.txt")}).ok);
  write_file(dir / "docs/0.bin", std::string(3, '0'));
  ASSERT_TRUE(refresh(id_of("docs")).ok);
  EXPECT_EQ(call("undo_trash").text, "2");
  fs::remove(dir / "docs/0.bin");
  EXPECT_EQ(disk(), bytes);
  EXPECT_NE(id_of("keep/k.txt"), kNoNode);
  EXPECT_EQ(id_of("docs/a.txt"), kNoNode);
  ASSERT_TRUE(refresh(id_of("docs")).ok);
  const json refreshed = answers();
  scan();
  EXPECT_EQ(refreshed, answers());
}

TEST_F(RefreshCommands, FindsAFolderByItsPath) {
  scan();
  const auto found = find_folder(*app, dir / "docs/inner");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->id, id_of("docs/inner"));
  EXPECT_EQ(found->scan_id, scan_id);
  EXPECT_EQ(find_folder(*app, dir.path())->id, 0u);
  EXPECT_FALSE(find_folder(*app, dir / "docs/a.txt"));
  EXPECT_FALSE(find_folder(*app, dir / "doc"));
  EXPECT_FALSE(find_folder(*app, dir / "docs/inne"));
  EXPECT_TRUE(refresh_folder(*app, found->id, found->scan_id).error == std::nullopt);
}

}  // namespace
}  // namespace tallyroot
