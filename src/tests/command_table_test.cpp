// The table of bridge commands: what each entry needs of the tree slot, in
// the order it is checked, and the table's description, which the page keeps
// a copy of.

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>

#include <nlohmann/json.hpp>

#include "app/command_table.hpp"
#include "app/commands.hpp"
#include "tests/test_support.hpp"
#include "tests/tree_builder.hpp"

namespace tallyroot {
namespace {

using namespace testing_support;
using namespace std::chrono_literals;

struct Case {
  const char* command;
  const char* args;
  std::string_view text;  // the answer, or the error text
};

class Preconditions : public ::testing::Test {
 protected:
  void TearDown() override { ASSERT_TRUE(app->threads.wait_idle(30s)); }

  void check(const std::vector<Case>& cases) {
    for (const Case& c : cases) EXPECT_EQ(commands.call(c.command, c.args).text, c.text) << c.command << " " << c.args;
  }
  static std::string export_args(const std::string& path, int scan_id) {
    return "{\"path\":" + path + ",\"scanId\":" + std::to_string(scan_id) + "}";
  }

  // An absolute path to export to, and one in a folder that does not exist.
  std::string target(const char* name) const { return quote(dir / name); }
  std::string missing() const { return quote(dir / "missing" + TempDir::kSeparator + "x.json"); }

  TempDir dir;
  std::shared_ptr<AppState> app = std::make_shared<AppState>();
  Commands commands{app, nullptr, {}};
};

TEST_F(Preconditions, WithoutATree) {
  std::string ids = "0";
  for (int i = 0; i < 1000; ++i) ids += ",0";
  check({
      {"trash_items", R"({"ids":[1],"scanId":7})", kNoScan},
      {"export_scan", export_args(target("x.json"), 7).c_str(), kNoScan},
      // The path is an argument: refused before the tree is looked at.
      {"export_scan", R"({"path":"x.json","scanId":7})", kNotAbsolute},
      {"compare_snapshot", R"({"scanId":7,"key":null})", kNoScan},
      {"undo_trash", "{}", "0"},
      {"reveal", R"({"id":0})", kUnknown},
      {"list_snapshots", "{}", "[]"},
      // One limit of ids, told the same way by both commands that have one.
      {"get_crumb_lists", ("{\"ids\":[" + ids + "]}").c_str(), kTooManyIds},
      {"get_changes", ("{\"ids\":[" + ids + "]}").c_str(), kTooManyIds},
  });
}

TEST_F(Preconditions, ATreeReadFromAFile) {
  ASSERT_EQ(install_tree(*app, make_tree({"/saved", {{"a.txt", 10}}, {}}), 0, true), 1u);
  check({
      // Read-only is told before a stale scanId for a move...
      {"trash_items", R"({"ids":[1],"scanId":1})", kReadOnlyScan},
      {"trash_items", R"({"ids":[1],"scanId":2})", kReadOnlyScan},
      // ...and after it for a comparison, whose clearing a read-only tree allows.
      {"compare_snapshot", R"({"scanId":2,"key":"0000000000000001"})", kStaleScan},
      {"compare_snapshot", R"({"scanId":1,"key":"0000000000000001"})", kReadOnlyScan},
      {"compare_snapshot", R"({"scanId":1,"key":null})", "null"},
      {"undo_trash", "{}", kReadOnlyScan},
      {"reveal", R"({"id":1})", kReadOnlyScan},
      {"reveal", R"({"id":99})", kReadOnlyScan},
      {"export_scan", export_args(missing(), 2).c_str(), kStaleScan},
      {"export_scan", export_args(missing(), 1).c_str(), kNotFound},
      {"get_path", R"({"id":1})", quote("/saved" + testing::joined("/a.txt"))},
      {"list_snapshots", "{}", "[]"},
  });
}

TEST_F(Preconditions, ATreeReplacedSinceTheIdsWereHandedOut) {
  ASSERT_EQ(install_tree(*app, make_tree({"/r", {{"a.txt", 10}}, {}}), 0), 1u);
  ASSERT_EQ(install_tree(*app, make_tree({"/r", {{"a.txt", 10}}, {}}), 1), 2u);
  check({
      {"trash_items", R"({"ids":[1],"scanId":1})", kStaleScan},
      {"export_scan", export_args(missing(), 1).c_str(), kStaleScan},
      {"compare_snapshot", R"({"scanId":1,"key":null})", kStaleScan},
      {"compare_snapshot", R"({"scanId":2,"key":null})", "null"},
      {"reveal", R"({"id":1})", kNoFileManager},
  });
}

TEST(CommandTable, NamesEachCommandOnceAndOnlyTheLongOnesRunApart) {
  std::set<std::string_view> names;
  for (const CommandEntry& entry : command_table()) {
    EXPECT_TRUE(names.insert(entry.name).second) << entry.name;
    EXPECT_EQ(find_command(entry.name), &entry);
    EXPECT_EQ(runs_apart(entry.name), entry.name == "open_scan" || entry.name == "refresh_folder") << entry.name;
  }
  EXPECT_EQ(find_command("get_start_file"), nullptr) << "answered by the host, not by the table";
  EXPECT_FALSE(runs_apart("nonsense"));
}

// The page keeps the table's description, the commands with their arguments
// and the error texts, in a file of its own; the page's suite compares it with
// the page's own map of commands and errors. Either side changing alone fails
// one of the two.
TEST(CommandTable, TheDescriptionIsThePagesCopy) {
  const nlohmann::json described = describe_commands();
  std::ifstream in(TALLYROOT_PAGE_COMMANDS, std::ios::binary);
#ifdef _WIN32
  if (!in) GTEST_SKIP() << "the page's copy is read on the building machine: " << TALLYROOT_PAGE_COMMANDS;
#endif
  ASSERT_TRUE(in) << TALLYROOT_PAGE_COMMANDS << " is missing; it should hold:\n" << described.dump(2);
  std::ostringstream text;
  text << in.rdbuf();
  const nlohmann::json copy = nlohmann::json::parse(text.str(), nullptr, false);
  EXPECT_EQ(copy, described) << "update " << TALLYROOT_PAGE_COMMANDS << " to:\n" << described.dump(2);
}

}  // namespace
}  // namespace tallyroot
