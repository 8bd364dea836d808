/*
 * Pins down the replies of the command layer: whether a call succeeds and, nearly everywhere, its
 * exact text. Tests that need data build a tree in memory and install it in the AppState that
 * Commands reads, so the expected ids, sizes and times are fixed by the test and not by a disk.
 * Expected replies are mostly kept as tables, run by check_table or by a loop in the test. The
 * last two tests work without the fixture, to supply host functions of their own and to go through
 * CommandSurface.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "app/commands.hpp"
#include "app/scan_job.hpp"
#include "tests/test_support.hpp"
#include "tests/tree_builder.hpp"
#include "app/wire.hpp"

namespace tallyroot {
namespace {

using namespace testing_support;
using namespace std::chrono_literals;

class CommandsTest : public ::testing::Test {
 protected:
  // Work on the app's threads has to end before the members are destroyed. A test fails if the
  // threads are not idle within 30 seconds.
  void TearDown() override { ASSERT_TRUE(app->threads.wait_idle(30s)); }

  Reply call(std::string_view command, std::string_view args = "{}") { return commands.call(command, args); }

  // Replaces no files on disk: the tree exists only in memory. A failed assertion here returns
  // from install() alone, so the calling test goes on and its later checks fail too.
  void install(const DirSpec& spec) { ASSERT_TRUE(install_tree(*app, make_tree(spec), 0)); }

  std::shared_ptr<AppState> app = std::make_shared<AppState>();
  std::shared_ptr<RecordingSink> sink = std::make_shared<RecordingSink>();
  // Has to stay below app and sink: members are initialised in the order of declaration, and this
  // one is built from both. The empty braces leave the host functions unset.
  Commands commands{app, sink, {}};
};

// The text is an owned string because some rows assemble it from temporaries, while command and
// args only point at string literals.
struct Expect {
  const char* command;
  const char* args;
  bool ok;
  std::string text;
};

// Rows run in order against the same Commands, and a wrong row does not stop the ones after it.
// The command and its arguments are added to the failure message, since the line number is the
// same for every row.
void check_table(Commands& commands, const std::vector<Expect>& table) {
  for (const Expect& e : table) {
    const Reply r = commands.call(e.command, e.args);
    EXPECT_EQ(r.ok, e.ok) << e.command << " " << e.args << " -> " << r.text;
    EXPECT_EQ(r.text, e.text) << e.command << " " << e.args;
  }
}

// Without a tree, queries about one node fail with "onbekend", while those that return lists
// succeed with empty ones; get_crumb_lists still gives one list per id. Empty text and "null" both
// count as no arguments, which is why get_crumbs with "null" reports a missing id and not a wrong
// type.
TEST_F(CommandsTest, EveryCommandBeforeTheFirstScan) {
  check_table(commands, {
                            {"get_view", R"({"id":0,"depth":5,"minRatio":0.0016})", false, "onbekend"},
                            {"get_path", R"({"id":0})", false, "onbekend"},
                            {"reveal", R"({"id":0})", false, "onbekend"},
                            {"get_children", R"({"id":0,"offset":0,"limit":50})", true, "[]"},
                            {"get_crumbs", R"({"id":0})", true, "[]"},
                            {"get_crumb_lists", R"({"ids":[0,7]})", true, "[[],[]]"},
                            {"get_largest", R"({"id":0,"limit":50})", true, "[]"},
                            {"get_categories", R"({"id":0})", true, "[0,0,0,0,0,0]"},
                            {"trash_items", R"({"ids":[0,1],"scanId":1})", false, "geen scan"},
                            {"undo_trash", "{}", true, "0"},
                            {"cancel_scan", "{}", true, "null"},
                            {"cancel_scan", "", true, "null"},
                            {"undo_trash", "null", true, "0"},
                            {"get_crumbs", "null", false, R"(invalid argument "id" for command "get_crumbs": missing)"},
                        });
  // The drives differ from machine to machine, so only the shape of the answer is checked.
  const Reply drives = call("list_drives");
  EXPECT_TRUE(drives.ok);
  EXPECT_TRUE(nlohmann::json::parse(drives.text).is_array()) << drives.text;
}

TEST_F(CommandsTest, RejectsArgumentsOfTheWrongTypeOrRange) {
  // Ids and depth are held to 32 bits, offset and limit to 64. The rows step just outside these
  // ranges: 4294967296 is one more than the largest 32-bit value, and -1 is one less than the
  // smallest.
  const std::string u32 = "expected an integer from 0 to 4294967295, found ";
  const std::string u64 = "expected an integer from 0 to 18446744073709551615, found ";
  // Each row is a command with its arguments, then the full error text. The limit
  // 18446744073709551616 is 2^64, which the JSON reader can only keep as a floating-point number,
  // hence 1.8446744073709552e+19 in the message. Array elements are counted from 0, so -2 in
  // [1,-2] is element 1. The byte 0xff in a command name is not valid UTF-8 and comes back as the
  // replacement character, EF BF BD.
  const std::vector<std::pair<std::pair<const char*, const char*>, std::string>> table = {
      {{"get_view", R"({"id":4294967296,"depth":5,"minRatio":0.1})"},
       R"(invalid argument "id" for command "get_view": )" + u32 + "number 4294967296"},
      {{"get_view", R"({"id":0,"depth":-1,"minRatio":0.1})"},
       R"(invalid argument "depth" for command "get_view": )" + u32 + "number -1"},
      {{"get_view", R"({"id":1.5,"depth":1,"minRatio":0.1})"},
       R"(invalid argument "id" for command "get_view": )" + u32 + "number 1.5"},
      {{"get_view", R"({"id":0,"depth":1})"}, R"(invalid argument "minRatio" for command "get_view": missing)"},
      {{"get_view", R"({"id":0,"depth":1,"minRatio":"0.1"})"},
       R"(invalid argument "minRatio" for command "get_view": expected a number, found string "0.1")"},
      {{"get_children", R"({"id":0,"offset":-1,"limit":5})"},
       R"(invalid argument "offset" for command "get_children": )" + u64 + "number -1"},
      {{"get_children", R"({"id":0,"offset":0,"limit":18446744073709551616})"},
       R"(invalid argument "limit" for command "get_children": )" + u64 + "number 1.8446744073709552e+19"},
      {{"get_crumbs", R"({"id":"3"})"},
       R"(invalid argument "id" for command "get_crumbs": )" + u32 + "string \"3\""},
      {{"get_crumbs", R"({"id":null})"}, R"(invalid argument "id" for command "get_crumbs": )" + u32 + "null null"},
      {{"get_crumbs", "{}"}, R"(invalid argument "id" for command "get_crumbs": missing)"},
      {{"get_largest", R"({"id":true,"limit":5})"},
       R"(invalid argument "id" for command "get_largest": )" + u32 + "boolean true"},
      {{"trash_items", R"({"ids":5})"},
       R"(invalid argument "ids" for command "trash_items": expected an array of integers from 0 to 4294967295, found number 5)"},
      {{"trash_items", R"({"ids":[1,-2]})"},
       R"(invalid argument "ids" for command "trash_items": element 1: )" + u32 + "number -2"},
      {{"start_scan", R"({"path":["/"]})"},
       R"(invalid argument "path" for command "start_scan": expected a string, found an array)"},
      {{"start_scan", R"({"path":"/","apparent":"yes"})"},
       R"(invalid argument "apparent" for command "start_scan": expected true or false, found string "yes")"},
      {{"get_path", "[1]"}, R"(invalid arguments for command "get_path": expected an object, found an array)"},
      {{"get_path", "7"}, R"(invalid arguments for command "get_path": expected an object, found number 7)"},
      {{"drop_tables", "{}"}, R"(unknown command "drop_tables")"},
      {{"", "{}"}, R"(unknown command "")"},
      {{"get_view\xff", "{}"}, "unknown command \"get_view\xEF\xBF\xBD\""},
  };
  for (const auto& [call_args, text] : table) {
    const Reply r = call(call_args.first, call_args.second);
    EXPECT_FALSE(r.ok) << call_args.first << " " << call_args.second;
    EXPECT_EQ(r.text, text) << call_args.first << " " << call_args.second;
  }
  // A text that is not JSON at all carries the reader's reason.
  const Reply broken = call("get_path", R"({"id":)");
  EXPECT_FALSE(broken.ok);
  // Searching backwards from position 0 can only match at the start, so this is a prefix test. The
  // rest of the message is the JSON library's own wording and is left open.
  EXPECT_EQ(broken.text.rfind(R"(invalid arguments for command "get_path": [json.exception.parse_error.101])", 0), 0u)
      << broken.text;
}

TEST_F(CommandsTest, ExtremeButValidArgumentsAreAccepted) {
  install({"/r", {{"a.txt", 100}}, {}});
  // The largest offset and limit would overflow if they were simply added, yet the answer has to
  // be an empty list. The get_view row takes its expected text from a second call: a huge depth
  // and a hugely negative ratio must give the same reply as depth 8 and ratio 0.0005.
  check_table(commands, {
                            {"get_children", R"({"id":0,"offset":18446744073709551615,"limit":18446744073709551615})",
                             true, "[]"},
                            {"get_crumbs", R"({"id":4294967295})", true, "[]"},
                            {"get_path", R"({"id":4294967295})", false, "onbekend"},
                            {"get_view", R"({"id":0,"depth":4294967295,"minRatio":-1e300})", true,
                             call("get_view", R"({"id":0,"depth":8,"minRatio":0.0005})").text.c_str()},
                        });
  // minRatio as the integer 0 is taken as the smallest ratio.
  EXPECT_EQ(call("get_view", R"({"id":0,"depth":3,"minRatio":0})").text,
            call("get_view", R"({"id":0,"depth":3,"minRatio":0.0005})").text);
}

// Ids number a folder's files before its subfolders: movie 1, notes 2, photos 3, then its images 4
// and 5. Replies order siblings by size instead, so photos with 1200 bytes comes before notes with
// 100. The root's size is 6000 + 100 + 900 + 300 = 7300.
TEST_F(CommandsTest, WireShapes) {
  install({"/data",
           {{"movie.mkv", 6000, false, 1700000000}, {"notes \"q\".txt", 100, false, 0}},
           {{"photos", {{"a.jpg", 900, false, 1600000000}, {"b\xff.png", 300, false, 1600000001}}, {}, true, 1500000000}},
           false,
           1400000000});
  // A folder's time is the newest of the files below it.
  const std::string root = R"({"id":0,"name":"/data","size":7300,"files":4,"isDir":true,"category":"media",)"
                           R"("modified":1700000000,"cloud":false,"denied":false,"hasChildren":true)";
  const std::string movie = R"({"id":1,"name":"movie.mkv","size":6000,"files":1,"isDir":false,"category":"media",)"
                            R"("modified":1700000000,"cloud":false,"denied":false,"hasChildren":false)";
  // The folder was given the time 1500000000 but reports 1600000001, the newer of its two images.
  // Its denied flag stays its own: the root above still says false.
  const std::string photos = R"({"id":3,"name":"photos","size":1200,"files":2,"isDir":true,"category":"images",)"
                             R"("modified":1600000001,"cloud":false,"denied":true,"hasChildren":true)";
  const std::string jpg = R"({"id":4,"name":"a.jpg","size":900,"files":1,"isDir":false,"category":"images",)"
                          R"("modified":1600000000,"cloud":false,"denied":false,"hasChildren":false)";
  // Written with ordinary escapes because a raw string would keep \xEF as four characters. The
  // name was installed with the byte 0xff, which JSON text cannot carry, so the replacement
  // character stands in its place.
  const std::string png = "{\"id\":5,\"name\":\"b\xEF\xBF\xBD.png\",\"size\":300,\"files\":1,\"isDir\":false,"
                          "\"category\":\"images\",\"modified\":1600000001,\"cloud\":false,\"denied\":false,"
                          "\"hasChildren\":false";
  const std::string notes = R"({"id":2,"name":"notes \"q\".txt","size":100,"files":1,"isDir":false,)"
                            R"("category":"documents","modified":0,"cloud":false,"denied":false,"hasChildren":false)";
  // The strings above hold an object's fields without its closing brace.
  auto leaf = [](const std::string& item) { return item + R"(,"children":[],"restSize":0,"restCount":0})"; };
  // Closed forms for the flat lists. The open ones are still needed below, where get_view adds
  // children and rest fields to the same object.
  const std::string m = movie + "}", p = photos + "}", n = notes + "}", j = jpg + "}";

  // get_largest lists files only: a.jpg with 900 bytes comes second although the photos folder
  // holds 1200. In the get_view row the threshold is taken from the viewed node at every level;
  // taken from photos it would be 1200 x 0.05 = 60, and the 300-byte image would stay visible.
  check_table(commands, {
      {"get_children", R"({"id":0,"offset":0,"limit":50})", true, ("[" + m + "," + p + "," + n + "]").c_str()},
      {"get_children", R"({"id":0,"offset":1,"limit":1})", true, ("[" + p + "]").c_str()},
      {"get_children", R"({"id":3,"offset":1,"limit":9})", true, ("[" + png + "}]").c_str()},
      {"get_largest", R"({"id":0,"limit":2})", true, ("[" + m + "," + j + "]").c_str()},
      {"get_crumbs", R"({"id":5})", true, "[{\"id\":0,\"name\":\"/data\"},{\"id\":3,\"name\":\"photos\"},"
                                          "{\"id\":5,\"name\":\"b\xEF\xBF\xBD.png\"}]"},
      // Many trails in one answer, parallel to the ids; an unknown id has none.
      {"get_crumb_lists", R"({"ids":[5,1,99]})", true,
       "[[{\"id\":0,\"name\":\"/data\"},{\"id\":3,\"name\":\"photos\"},{\"id\":5,\"name\":\"b\xEF\xBF\xBD.png\"}],"
       "[{\"id\":0,\"name\":\"/data\"},{\"id\":1,\"name\":\"movie.mkv\"}],[]]"},
      {"get_crumb_lists", R"({"ids":[]})", true, "[]"},
      {"get_crumb_lists", R"({"ids":5})", false,
       R"(invalid argument "ids" for command "get_crumb_lists": expected an array of integers from 0 to 4294967295, found number 5)"},
      {"get_categories", R"({"id":0})", true, "[6000,1200,100,0,0,0]"},
      {"get_path", R"({"id":5})", true, testing_support::quote("/data" + testing::joined("/photos/b\xEF\xBF\xBD.png"))},
      // Threshold 7300 x 0.05 = 365: the 300-byte image and the 100-byte note fall into rest blocks.
      {"get_view", R"({"id":0,"depth":2,"minRatio":0.05})", true,
       (root + R"(,"children":[)" + leaf(movie) + "," + photos +
        R"(,"children":[)" + leaf(jpg) + R"(],"restSize":300,"restCount":1}],"restSize":100,"restCount":1})")
           .c_str()},
  });
}

TEST_F(CommandsTest, CrumbListsAreCapped) {
  install({"/r", {{"a.txt", 100}}, {}});
  std::string ids = "0";
  // Makes 1001 ids, the leading 0 and a thousand times 1, one over the limit. Repeated ids count
  // each time.
  for (int i = 1; i < 1001; ++i) ids += ",1";
  EXPECT_EQ(call("get_crumb_lists", "{\"ids\":[" + ids + "]}").text, "te veel ids");
  // Cutting the last two characters removes one ",1" and leaves exactly 1000 ids, which are
  // accepted.
  ids.resize(ids.size() - 2);
  EXPECT_TRUE(call("get_crumb_lists", "{\"ids\":[" + ids + "]}").ok);
}

TEST(Reveal, HandsThePathToTheHostAndPassesItsErrorOn) {
  auto app = std::make_shared<AppState>();
  ASSERT_TRUE(install_tree(*app, make_tree({"/r", {{"f.txt", 5}}, {}}), 0));
  std::vector<std::string> shown;
  HostFacilities host;
  // An empty optional means success and becomes the reply "null"; a string becomes the text of a
  // failed reply. The lambda refers to the local list of paths, so that list has to outlive the
  // Commands using it.
  host.reveal = [&](const std::string& path) -> std::optional<std::string> {
    shown.push_back(path);
    if (path == "/r") return "no file manager answered";
    return std::nullopt;
  };
  Commands with_host(app, nullptr, host);
  EXPECT_EQ(with_host.call("reveal", R"({"id":1})").text, "null");
  const Reply failed = with_host.call("reveal", R"({"id":0})");
  EXPECT_FALSE(failed.ok);
  EXPECT_EQ(failed.text, "no file manager answered");
  // The host receives full paths, in the order of the calls: the file with id 1, then the root
  // with id 0.
  EXPECT_EQ(shown, (std::vector<std::string>{"/r" + testing::joined("/f.txt"), "/r"}));
  EXPECT_EQ(with_host.call("reveal", R"({"id":9})").text, "onbekend");

  // With no reveal function set, even a known id fails, with a fixed text.
  Commands without_host(app, nullptr, {});
  const Reply none = without_host.call("reveal", R"({"id":1})");
  EXPECT_FALSE(none.ok);
  EXPECT_EQ(none.text, kNoFileManager);
}

// No AppState is passed in here, so the replies are those of a surface that has not scanned yet,
// the same as Commands gives in that state.
TEST(CommandSurfaceTest, AnswersThroughThePublicInterface) {
  CommandSurface surface(std::make_shared<RecordingSink>(), {});
  EXPECT_EQ(surface.call("get_categories", R"({"id":0})").text, "[0,0,0,0,0,0]");
  EXPECT_EQ(surface.call("undo_trash", "").text, "0");
}

}  // namespace
}  // namespace tallyroot
