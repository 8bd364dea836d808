// trash_items and undo_trash through the commands, on real files in a
// temporary folder and a private trash (environment_test.cpp).

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <map>
#include <shared_mutex>

#include <nlohmann/json.hpp>

#include "app/commands.hpp"
#include "platform/linux/trashinfo_linux.hpp"
#include "app/recycle_bin.hpp"
#include "tests/commands_on_disk_linux.hpp"
#include "tests/test_support.hpp"
#include "app/wire.hpp"

namespace tallyroot {
namespace {

using namespace testing_support;
using namespace std::chrono_literals;
using nlohmann::json;

class TrashCommands : public CommandsOnDisk {
 protected:
  TrashCommands() : CommandsOnDisk("myhome") {}

  void SetUp() override {
    CommandsOnDisk::SetUp();
    write_file(dir / "myhome/h.txt", std::string(13, 'h'));
    write_file(dir / ".Trash-1000/files/t", "t");
    scan();
  }

  // The files here are written byte by byte: their apparent sizes are the
  // figures to compare.
  void scan(bool apparent = true) {
    ASSERT_EQ(call("start_scan", "{\"path\":" + quote(dir.path()) + (apparent ? ",\"apparent\":true}" : "}")).text,
              "null");
    ASSERT_TRUE(app->threads.wait_idle(30s));
  }

  // The scanId of the newest result.
  std::uint64_t scan_id() {
    const auto done = sink->named("scan-done");
    return done.empty() ? 0 : json::parse(done.back().payload)["scanId"].get<std::uint64_t>();
  }

  Reply trash(const std::vector<NodeId>& ids) { return trash_in(scan_id(), ids); }
  Reply trash_in(std::uint64_t scan, const std::vector<NodeId>& ids) {
    json args;
    args["ids"] = ids;
    args["scanId"] = scan;
    return call("trash_items", args.dump());
  }

  std::string root_view() { return call("get_view", R"({"id":0,"depth":8,"minRatio":0})").text; }
};

TEST_F(TrashCommands, RoundTripRestoresEveryByteAndTheTotals) {
  const std::string before = root_view();
  const std::string categories = call("get_categories", R"({"id":0})").text;
  const NodeId big = id_of("big.bin"), docs = id_of("docs"), inner = id_of("docs/inner/c.txt"),
               k = id_of("keep/k.txt");
  ASSERT_NE(inner, kNoNode);

  // The folder frees its own size and its subfolder's with the files.
  const std::uint64_t freed = 5658 + own_size_of(dir / "docs") + own_size_of(dir / "docs/inner");
  // The inner file travels with its folder: moved and counted once, no failure.
  const Reply r = trash({big, inner, docs, k, docs});
  ASSERT_TRUE(r.ok) << r.text;
  EXPECT_EQ(r.text, R"({"count":3,"freed":)" + std::to_string(freed) + R"(,"skipped":[],"staysOnDisk":true})");
  EXPECT_FALSE(exists(dir / "big.bin"));
  EXPECT_FALSE(exists(dir / "docs"));
  EXPECT_FALSE(exists(dir / "keep/k.txt"));
  EXPECT_EQ(json::parse(root_view())["size"], json::parse(before)["size"].get<std::uint64_t>() - freed);
  EXPECT_EQ(call("get_view", "{\"id\":" + std::to_string(docs) + ",\"depth\":1,\"minRatio\":0}").text, "onbekend");
  EXPECT_EQ(call("get_path", "{\"id\":" + std::to_string(docs) + "}").text, quote(dir / "docs"));

  EXPECT_EQ(call("undo_trash").text, "3");
  EXPECT_EQ(read_file(dir / "big.bin"), std::string(5000, 'b'));
  EXPECT_EQ(read_file(dir / "docs/a.txt"), std::string(300, 'a'));
  EXPECT_EQ(read_file(dir / "docs/b.txt"), std::string(200, 'c'));
  EXPECT_EQ(read_file(dir / "docs/inner/c.txt"), std::string(101, 'd'));
  EXPECT_EQ(read_file(dir / "keep/k.txt"), std::string(57, 'k'));
  EXPECT_EQ(root_view(), before);
  EXPECT_EQ(call("get_categories", R"({"id":0})").text, categories);
  EXPECT_EQ(call("undo_trash").text, "0");  // one level of undo
}

TEST_F(TrashCommands, ProtectedPlacesAndTheRootAreSkipped) {
  const Reply r = trash({0, id_of("myhome"), id_of(".Trash-1000"), id_of(".Trash-1000/files/t"), 4000000});
  ASSERT_TRUE(r.ok) << r.text;
  EXPECT_EQ(r.text, "{\"count\":0,\"freed\":0,\"skipped\":[" + quote(dir.path()) + "," + quote(dir / "myhome") + "," +
                        quote(dir / ".Trash-1000") + "," + quote(dir / ".Trash-1000/files/t") + "],\"staysOnDisk\":false}");
  EXPECT_TRUE(exists(dir / "myhome/h.txt"));
  EXPECT_TRUE(exists(dir / ".Trash-1000/files/t"));
  // What is inside the home folder is not protected.
  EXPECT_EQ(trash({id_of("myhome/h.txt")}).text, R"({"count":1,"freed":13,"skipped":[],"staysOnDisk":true})");
  // Only the root: nothing moves and the record becomes empty.
  EXPECT_EQ(trash({0}).text, "{\"count\":0,\"freed\":0,\"skipped\":[" + quote(dir.path()) + "],\"staysOnDisk\":false}");
  EXPECT_EQ(call("undo_trash").text, "0");
  EXPECT_FALSE(exists(dir / "myhome/h.txt"));
}

TEST_F(TrashCommands, IdsOfAnEarlierScanAreRefused) {
  const std::uint64_t first = scan_id();
  const NodeId a = id_of("docs/a.txt");
  // The folder changes and is scanned again: the same ids now name other files.
  std::filesystem::remove(dir / "docs/a.txt");
  write_file(dir / "docs/new-7.bin", std::string(300, 'n'));
  scan();
  ASSERT_GT(scan_id(), first);
  const auto before = disk();
  const std::string view = root_view();
  EXPECT_EQ(trash_in(first, {a, id_of("big.bin")}).text, "verouderde scan");
  EXPECT_EQ(disk(), before);
  EXPECT_EQ(root_view(), view);
  EXPECT_EQ(call("undo_trash").text, "0");
  // The scanId is required.
  EXPECT_FALSE(call("trash_items", R"({"ids":[1]})").ok);
  EXPECT_EQ(disk(), before);
}

TEST_F(TrashCommands, AnIdAlreadyMovedIsSkippedAndWhatNowSitsThereStays) {
  const NodeId big = id_of("big.bin"), keep = id_of("keep/k.txt"), docs = id_of("docs"),
               inner = id_of("docs/inner/c.txt");
  ASSERT_TRUE(trash({big, docs}).ok);
  write_file(dir / "big.bin", "a new file the user made");
  write_file(dir / "docs/inner/c.txt", "another new one");
  const Reply again = trash({keep, big, inner});
  ASSERT_TRUE(again.ok) << again.text;
  EXPECT_EQ(again.text, R"({"count":1,"freed":57,"skipped":[)" + quote(dir / "big.bin") + "," +
                            quote(dir / "docs/inner/c.txt") + "],\"staysOnDisk\":true}");
  EXPECT_EQ(read_file(dir / "big.bin"), "a new file the user made");
  EXPECT_EQ(read_file(dir / "docs/inner/c.txt"), "another new one");
  EXPECT_FALSE(exists(dir / "keep/k.txt"));
}

TEST_F(TrashCommands, WhatChangedSinceTheScanIsSkipped) {
  write_file(dir / "docs/a.txt", "grown since the scan, and so no longer what the user saw");
  const Reply r = trash({id_of("docs/a.txt"), id_of("keep/k.txt")});
  ASSERT_TRUE(r.ok) << r.text;
  EXPECT_EQ(r.text, R"({"count":1,"freed":57,"skipped":[)" + quote(dir / "docs/a.txt") + "],\"staysOnDisk\":true}");
  EXPECT_TRUE(exists(dir / "docs/a.txt"));
  EXPECT_NE(id_of("docs/a.txt"), kNoNode);  // still shown: nothing moved
  EXPECT_EQ(call("undo_trash").text, "1");
  EXPECT_EQ(read_file(dir / "keep/k.txt"), std::string(57, 'k'));
}

TEST_F(TrashCommands, AParentSwappedForALinkMovesNothingOutsideTheScan) {
  TempDir outside;
  write_file(outside / "Documents/c.txt", std::string(101, 'd'));  // same size as docs/inner/c.txt
  const NodeId inner = id_of("docs/inner/c.txt");
  std::filesystem::last_write_time(outside / "Documents/c.txt",
                                   std::filesystem::last_write_time(dir / "docs/inner/c.txt"));
  std::filesystem::rename(dir / "docs/inner", dir / "inner-was-here");
  std::filesystem::create_directory_symlink(outside / "Documents", dir / "docs/inner");
  const auto before = disk();
  const Reply r = trash({inner});
  ASSERT_TRUE(r.ok) << r.text;
  EXPECT_EQ(r.text, R"({"count":0,"freed":0,"skipped":[)" + quote(dir / "docs/inner/c.txt") + "],\"staysOnDisk\":false}");
  EXPECT_EQ(read_file(outside / "Documents/c.txt"), std::string(101, 'd'));
  EXPECT_EQ(disk(), before);
}

TEST_F(TrashCommands, AFailedUndoKeepsItsRecordAndCanBeTriedAgain) {
  ASSERT_TRUE(trash({id_of("big.bin"), id_of("docs")}).ok);
  const std::string view = root_view();
  write_file(dir / "big.bin", "new");
  const Reply r = call("undo_trash");
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(read_file(dir / "big.bin"), "new");
  EXPECT_FALSE(exists(dir / "docs"));
  EXPECT_EQ(root_view(), view);
  // The obstacle goes; the same undo now succeeds.
  std::filesystem::remove(dir / "big.bin");
  EXPECT_EQ(call("undo_trash").text, "2");
  EXPECT_EQ(read_file(dir / "big.bin"), std::string(5000, 'b'));
  EXPECT_EQ(read_file(dir / "docs/inner/c.txt"), std::string(101, 'd'));
  EXPECT_EQ(call("undo_trash").text, "0");
}

// What undo_trash would put back, for as long as it would: a failed undo
// keeps it, a done undo or a new scan ends it.
TEST_F(TrashCommands, TheLastMoveIsDescribedUntilItsRecordEnds) {
  EXPECT_EQ(call("get_last_move").text, "null");
  ASSERT_TRUE(trash({id_of("docs/b.txt"), id_of("big.bin"), id_of("docs/a.txt"), id_of("keep/k.txt")}).ok);
  json move = json::parse(call("get_last_move").text);
  EXPECT_EQ(move["items"], 4);
  EXPECT_EQ(move["bytes"], 200 + 5000 + 300 + 57);
  EXPECT_EQ(move["names"], json::array({"b.txt", "big.bin", "a.txt"})) << "the first three, in the order asked";
  const auto now = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
  EXPECT_LE(move["at"].get<std::int64_t>(), now.count());
  EXPECT_GT(move["at"].get<std::int64_t>(), now.count() - 600);
  write_file(dir / "big.bin", "in the way");
  EXPECT_FALSE(call("undo_trash").ok);
  EXPECT_EQ(json::parse(call("get_last_move").text), move);
  std::filesystem::remove(dir / "big.bin");
  EXPECT_EQ(call("undo_trash").text, "4");
  EXPECT_EQ(call("get_last_move").text, "null");
  ASSERT_TRUE(trash({id_of("big.bin")}).ok);
  EXPECT_EQ(json::parse(call("get_last_move").text)["names"], json::array({"big.bin"}));
  scan();
  EXPECT_EQ(call("get_last_move").text, "null");
}

TEST_F(TrashCommands, AnUndoOfAnEntrySwappedInTheTrashFailsAndKeepsItsRecord) {
  ASSERT_TRUE(trash({id_of("big.bin"), id_of("keep/k.txt")}).ok);
  const std::string view = root_view();
  const std::string stored = home_trash() + "/files/big.bin";
  // Another item now sits under the entry's name; the moved one is kept aside
  // rather than removed, so that the planted file cannot get its inode.
  std::filesystem::rename(stored, dir / "kept aside");
  write_file(stored, std::string(5000, 'p'));
  const Reply r = call("undo_trash");
  EXPECT_FALSE(r.ok) << r.text;
  EXPECT_FALSE(exists(dir / "big.bin"));
  EXPECT_FALSE(exists(dir / "keep/k.txt"));
  EXPECT_EQ(read_file(stored), std::string(5000, 'p'));
  EXPECT_EQ(root_view(), view);
  // With the entry as the move left it, the same undo brings both back.
  std::filesystem::remove(stored);
  std::filesystem::rename(dir / "kept aside", stored);
  EXPECT_EQ(call("undo_trash").text, "2");
  EXPECT_EQ(read_file(dir / "big.bin"), std::string(5000, 'b'));
  EXPECT_EQ(read_file(dir / "keep/k.txt"), std::string(57, 'k'));
}

TEST_F(TrashCommands, UndoNeverFollowsALinkWhereAFolderWas) {
  TempDir outside;
  ASSERT_TRUE(trash({id_of("docs/inner/c.txt")}).ok);
  std::filesystem::remove(dir / "docs/inner");
  std::filesystem::create_directory_symlink(outside.path(), dir / "docs/inner");
  EXPECT_FALSE(call("undo_trash").ok);
  EXPECT_TRUE(std::filesystem::is_empty(outside.path()));
  std::filesystem::remove(dir / "docs/inner");
  EXPECT_EQ(call("undo_trash").text, "1");
  EXPECT_EQ(read_file(dir / "docs/inner/c.txt"), std::string(101, 'd'));
}

TEST_F(TrashCommands, UndoAfterTheTrashWasEmptiedAnswersZero) {
  const NodeId big = id_of("big.bin");
  ASSERT_TRUE(trash({big}).ok);
  std::filesystem::remove_all(home_trash());
  EXPECT_EQ(call("undo_trash").text, "0");
  EXPECT_EQ(id_of("big.bin"), kNoNode);
}

TEST_F(TrashCommands, UndoAfterTheUserRestoredReattachesTheNodes) {
  const std::string before = root_view();
  ASSERT_TRUE(trash({id_of("big.bin")}).ok);
  // Put back by hand, as a file manager would.
  std::filesystem::rename(home_trash() + "/files/big.bin", dir / "big.bin");
  std::filesystem::remove(home_trash() + "/info/big.bin.trashinfo");
  EXPECT_EQ(call("undo_trash").text, "0");
  EXPECT_EQ(root_view(), before);
}

TEST_F(TrashCommands, NamesThatAreNotUtf8MoveAndComeBackByTheirRealBytes) {
  const std::string raw = dir / "caf\xe9 \xff.bin";  // Latin-1 bytes, as an old disk may hold them
  write_file(raw, "latin");
  scan();
  const NodeId id = id_of("caf\xEF\xBF\xBD \xEF\xBF\xBD.bin");  // as the page sees the name
  ASSERT_NE(id, kNoNode);
  const Reply r = trash({id});
  ASSERT_TRUE(r.ok) << r.text;
  EXPECT_FALSE(exists(raw));
  EXPECT_EQ(call("undo_trash").text, "1");
  EXPECT_EQ(read_file(raw), "latin");
}

TEST_F(TrashCommands, UndoIgnoresARecordPlantedForTheSamePath) {
  // A later entry from the same path, planted by somebody else.
  write_file(home_trash() + "/files/big.bin", "planted");
  write_file(home_trash() + "/info/big.bin.trashinfo",
             "[Trash Info]\nPath=" + linux_platform::percent_encode(dir / "big.bin") +
                 "\nDeletionDate=2099-01-01T10:00:00\n");
  ASSERT_TRUE(trash({id_of("big.bin")}).ok);
  EXPECT_EQ(call("undo_trash").text, "1");
  EXPECT_EQ(read_file(dir / "big.bin"), std::string(5000, 'b'));
  EXPECT_EQ(read_file(home_trash() + "/files/big.bin"), "planted");
}

TEST_F(TrashCommands, NamesOfAFileWithOtherNamesFreeNothing) {
  // One file named three times in the tree, one named also outside it.
  write_file(dir / "links/one.bin", std::string(20000, 'l'));
  std::filesystem::create_hard_link(dir / "links/one.bin", dir / "links/two.bin");
  std::filesystem::create_hard_link(dir / "links/one.bin", dir / "keep/three.bin");
  write_file(dir / "solo/s.bin", std::string(30000, 's'));
  TempDir outside;
  std::filesystem::create_hard_link(dir / "solo/s.bin", outside / "s.bin");
  scan(false);
  auto blocks = [](const std::string& p) {
    struct stat st {};
    return lstat(p.c_str(), &st) == 0 ? static_cast<std::uint64_t>(st.st_blocks) * 512 : 0;
  };
  auto size_of = [&](NodeId id) {
    std::shared_lock lock(app->tree_mutex);
    return app->tree->node(id).size;
  };
  const std::uint64_t file = blocks(dir / "links/one.bin"), solo = blocks(dir / "solo/s.bin");
  const NodeId one = id_of("links/one.bin"), two = id_of("links/two.bin"), three = id_of("keep/three.bin");
  const NodeId names[] = {one, two, three};
  const NodeId lowest = std::min({one, two, three});
  const std::uint64_t total = size_of(0);
  auto freed = [](const Reply& r) { return json::parse(r.text)["freed"].get<std::uint64_t>(); };

  // Each name alone: the disk gets nothing back, the total stays, and
  // another name carries the size.
  for (NodeId n : names) {
    SCOPED_TRACE(n);
    EXPECT_EQ(freed(trash({n})), 0u);
    EXPECT_EQ(size_of(0), total);
    std::uint64_t carried = 0;
    for (NodeId m : names) carried += m == n ? 0 : size_of(m);
    EXPECT_EQ(carried, file);
    EXPECT_EQ(call("undo_trash").text, "1");
    EXPECT_EQ(size_of(0), total);
    for (NodeId m : names) EXPECT_EQ(size_of(m), m == lowest ? file : 0u);
  }

  // All three names at once: the file leaves the tree and the disk.
  EXPECT_EQ(freed(trash({one, two, three})), file);
  EXPECT_EQ(size_of(0), total - file);
  EXPECT_EQ(call("undo_trash").text, "3");
  EXPECT_EQ(size_of(0), total);

  // The only name in the tree of a file that keeps a name outside it: it
  // leaves the tree, but frees nothing.
  EXPECT_EQ(freed(trash({id_of("solo/s.bin")})), 0u);
  EXPECT_EQ(size_of(0), total - solo);
  EXPECT_EQ(call("undo_trash").text, "1");
  EXPECT_EQ(size_of(0), total);
  EXPECT_EQ(read_file(dir / "links/two.bin"), std::string(20000, 'l'));
}

}  // namespace
}  // namespace tallyroot
