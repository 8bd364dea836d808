// trash_items and undo_trash through the commands, on real files in a
// temporary folder and a private trash (environment_test.cpp).

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "commands.hpp"
#include "platform/linux/trashinfo.hpp"
#include "recycle_bin.hpp"
#include "test_support.hpp"
#include "wire.hpp"

namespace tallyroot {
namespace {

using namespace testing_support;
using namespace std::chrono_literals;
using nlohmann::json;

// Turns a path into a JSON string literal through write_string, so that it can be spliced into
// hand-built arguments and into the exact reply texts the tests compare.
std::string quote(const std::string& s) {
  std::string out;
  write_string(out, s);
  return out;
}

// XDG_DATA_HOME must be set before this is called: a std::string cannot be built from a null
// pointer.
std::string home_trash() { return std::string(std::getenv("XDG_DATA_HOME")) + "/Trash"; }

// Fixture that builds a small tree of files, scans it and drives the commands on it. Each test
// gets its own folder and AppState, but the trash and HOME belong to the whole process, so
// TearDown has to clean up both.
class TrashCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    // Distinct sizes everywhere, so that the order of siblings is fixed.
    write_file(dir / "big.bin", std::string(5000, 'b'));
    write_file(dir / "docs/a.txt", std::string(300, 'a'));
    write_file(dir / "docs/b.txt", std::string(200, 'c'));
    write_file(dir / "docs/inner/c.txt", std::string(101, 'd'));
    write_file(dir / "keep/k.txt", std::string(57, 'k'));
    write_file(dir / "myhome/h.txt", std::string(13, 'h'));
    write_file(dir / ".Trash-1000/files/t", "t");
    old_home = std::getenv("HOME");
    // HOME now points into the scanned tree, which makes myhome the home folder that
    // ProtectedPlacesAndTheRootAreSkipped expects to be refused.
    setenv("HOME", (dir / "myhome").c_str(), 1);
    // Comes last, since the ids the tests look up exist only for files that were on disk during
    // the scan.
    scan();
  }
  void TearDown() override {
    setenv("HOME", old_home.c_str(), 1);
    // Work still running on the threads must end before the trash is removed here and the folder
    // is removed with the fixture.
    EXPECT_TRUE(app->threads.wait_idle(30s));
    // The next test uses the same trash; entries left behind would show up there.
    std::filesystem::remove_all(home_trash());
  }

  void scan() {
    // The reply "null" only says that the scan was accepted; the result is there once the threads
    // are idle. A failed assertion returns from scan() alone, so a test calling it directly runs
    // on.
    ASSERT_EQ(call("start_scan", "{\"path\":" + quote(dir.path()) + "}").text, "null");
    ASSERT_TRUE(app->threads.wait_idle(30s));
  }

  Reply call(std::string_view command, std::string_view args = "{}") { return commands.call(command, args); }

  // The id of the node at `relative` below the scan root.
  NodeId id_of(const std::string& relative) {
    NodeId at = 0;
    std::size_t pos = 0;
    // Takes one path part per round, starting at the root, id 0. For "docs/a.txt", of 10
    // characters, the first round reads "docs" and sets pos to 5; the second reads "a.txt" and
    // sets pos to 11, which ends the loop.
    while (pos <= relative.size()) {
      std::size_t end = relative.find('/', pos);
      if (end == std::string::npos) end = relative.size();
      const std::string part = relative.substr(pos, end - pos);
      pos = end + 1;
      const auto kids = json::parse(call("get_children", R"({"id":)" + std::to_string(at) + R"(,"offset":0,"limit":2000})").text);
      bool found = false;
      for (const auto& k : kids) {
        if (k["name"] == part) {
          at = k["id"];
          found = true;
        }
      }
      // A part without a match ends the walk, so kNoNode also tells a test that a node has left
      // the tree. Only the first 2000 children of a folder are searched.
      if (!found) return kNoNode;
    }
    return at;
  }

  Reply trash(const std::vector<NodeId>& ids) {
    json args;
    args["ids"] = ids;
    return call("trash_items", args.dump());
  }

  std::string root_view() { return call("get_view", R"({"id":0,"depth":8,"minRatio":0})").text; }

  // Order matters: commands is built from app and sink, so both are declared before it.
  std::shared_ptr<AppState> app = std::make_shared<AppState>();
  std::shared_ptr<RecordingSink> sink = std::make_shared<RecordingSink>();
  Commands commands{app, sink, {}};
  TempDir dir;
  std::string old_home;
};

TEST_F(TrashCommands, RoundTripRestoresEveryByteAndTheTotals) {
  // Both snapshots are compared as raw text after the undo, which works only while siblings keep a
  // fixed order.
  const std::string before = root_view();
  const std::string categories = call("get_categories", R"({"id":0})").text;
  const NodeId big = id_of("big.bin"), docs = id_of("docs"), inner = id_of("docs/inner/c.txt"),
               k = id_of("keep/k.txt");
  ASSERT_NE(inner, kNoNode);

  // The inner file travels with its folder: moved and counted once, no failure.
  const Reply r = trash({big, inner, docs, k, docs});
  ASSERT_TRUE(r.ok) << r.text;
  // 5000 for big.bin, 300 + 200 + 101 = 601 for docs and 57 for k.txt make 5658. The repeated docs
  // adds nothing to either figure.
  EXPECT_EQ(r.text, R"({"count":3,"freed":5658,"skipped":[]})");
  EXPECT_FALSE(exists(dir / "big.bin"));
  EXPECT_FALSE(exists(dir / "docs"));
  EXPECT_FALSE(exists(dir / "keep/k.txt"));
  // Leaves 14: the 13 bytes of h.txt and the 1 of t.
  EXPECT_EQ(json::parse(root_view())["size"], 5000 + 601 + 57 + 13 + 1 - 5658);
  // A moved folder can no longer be viewed, yet its id still resolves to the old path.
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
  // The skipped paths are expected in the order asked. The unknown id 4000000 has no path and
  // appears nowhere in the reply.
  const Reply r = trash({0, id_of("myhome"), id_of(".Trash-1000"), id_of(".Trash-1000/files/t"), 4000000});
  ASSERT_TRUE(r.ok) << r.text;
  EXPECT_EQ(r.text, "{\"count\":0,\"freed\":0,\"skipped\":[" + quote(dir.path()) + "," + quote(dir / "myhome") + "," +
                        quote(dir / ".Trash-1000") + "," + quote(dir / ".Trash-1000/files/t") + "]}");
  EXPECT_TRUE(exists(dir / "myhome/h.txt"));
  EXPECT_TRUE(exists(dir / ".Trash-1000/files/t"));
  // What is inside the home folder is not protected.
  EXPECT_EQ(trash({id_of("myhome/h.txt")}).text, R"({"count":1,"freed":13,"skipped":[]})");
  // Only the root: nothing moves and the record becomes empty.
  EXPECT_EQ(trash({0}).text, "{\"count\":0,\"freed\":0,\"skipped\":[" + quote(dir.path()) + "]}");
  EXPECT_EQ(call("undo_trash").text, "0");
  // The empty record replaced that of the move before it, so the undo did not bring h.txt back.
  EXPECT_FALSE(exists(dir / "myhome/h.txt"));
}

TEST_F(TrashCommands, AnIdAlreadyMovedFailsAndChangesNothing) {
  const NodeId big = id_of("big.bin"), keep = id_of("keep");
  ASSERT_TRUE(trash({big}).ok);
  const std::string view = root_view();
  // keep goes first, so that it has to be rolled back when big fails.
  const Reply again = trash({keep, big});
  EXPECT_FALSE(again.ok);
  EXPECT_NE(again.text.find("big.bin"), std::string::npos) << again.text;
  EXPECT_TRUE(exists(dir / "keep/k.txt"));  // moved and put back
  EXPECT_EQ(root_view(), view);
  // The record of the first move is still there.
  EXPECT_EQ(call("undo_trash").text, "1");
  EXPECT_EQ(read_file(dir / "big.bin"), std::string(5000, 'b'));
}

TEST_F(TrashCommands, UndoOntoAnOccupiedPathRestoresNothing) {
  // Two items, of which only one gets blocked: k.txt staying away shows that the undo is all or
  // nothing.
  ASSERT_TRUE(trash({id_of("big.bin"), id_of("keep/k.txt")}).ok);
  const std::string view = root_view();
  write_file(dir / "big.bin", "new");
  const Reply r = call("undo_trash");
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(read_file(dir / "big.bin"), "new");
  EXPECT_FALSE(exists(dir / "keep/k.txt"));
  EXPECT_EQ(root_view(), view);
  EXPECT_EQ(call("undo_trash").text, "0");  // the record is gone
}

TEST_F(TrashCommands, UndoAfterTheTrashWasEmptiedAnswersZero) {
  const NodeId big = id_of("big.bin");
  ASSERT_TRUE(trash({big}).ok);
  std::filesystem::remove_all(home_trash());
  EXPECT_EQ(call("undo_trash").text, "0");
  // With nothing left to restore, the undo is no error, but the node stays out of the tree.
  EXPECT_EQ(id_of("big.bin"), kNoNode);
}

TEST_F(TrashCommands, UndoAfterTheUserRestoredReattachesTheNodes) {
  const std::string before = root_view();
  ASSERT_TRUE(trash({id_of("big.bin")}).ok);
  std::vector<TrashEntry> mine;
  for (const auto& e : list_trash().entries) {
    // A prefix test on the original path, which keeps out entries that came from outside this
    // test's folder.
    if (e.path.rfind(dir.path(), 0) == 0) mine.push_back(e);
  }
  ASSERT_EQ(restore_from_trash(mine), std::nullopt);
  // The undo itself restores nothing, hence 0, but it finds the file back in place and attaches
  // its node again.
  EXPECT_EQ(call("undo_trash").text, "0");
  EXPECT_EQ(root_view(), before);
}

TEST_F(TrashCommands, NamesThatAreNotUtf8MoveAndComeBackByTheirRealBytes) {
  const std::string raw = dir / "caf\xe9 \xff.bin";  // Latin-1 bytes, as an old disk may hold them
  write_file(raw, "latin");
  // The scan in SetUp ran before this file existed. In the name the scan yields, each of the two
  // invalid bytes has become U+FFFD, written EF BF BD in UTF-8.
  scan();
  const NodeId id = id_of("caf\xEF\xBF\xBD \xEF\xBF\xBD.bin");  // as the page sees the name
  ASSERT_NE(id, kNoNode);
  const Reply r = trash({id});
  ASSERT_TRUE(r.ok) << r.text;
  EXPECT_FALSE(exists(raw));
  EXPECT_EQ(call("undo_trash").text, "1");
  EXPECT_EQ(read_file(raw), "latin");
}

TEST_F(TrashCommands, UndoRestoresTheEntryDeletedLast) {
  // An older entry from the same path, left by another program.
  std::filesystem::create_directories(home_trash() + "/files");
  std::filesystem::create_directories(home_trash() + "/info");
  write_file(home_trash() + "/files/big.bin", "older");
  // Same original path and same stored name as the coming move, so only the deletion date and the
  // content tell the two entries apart.
  write_file(home_trash() + "/info/big.bin.trashinfo",
             "[Trash Info]\nPath=" + linux_platform::percent_encode(dir / "big.bin") +
                 "\nDeletionDate=2020-01-01T10:00:00\n");
  ASSERT_TRUE(trash({id_of("big.bin")}).ok);
  EXPECT_EQ(call("undo_trash").text, "1");
  EXPECT_EQ(read_file(dir / "big.bin"), std::string(5000, 'b'));
  // The older entry keeps its name and content: the move did not overwrite it and the undo did not
  // take it.
  EXPECT_EQ(read_file(home_trash() + "/files/big.bin"), "older");
}

}  // namespace
}  // namespace tallyroot
