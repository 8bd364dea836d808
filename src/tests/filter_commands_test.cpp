/*
 * Runs the filter commands the way a host does: JSON arguments go into Commands::call and a JSON
 * answer or an error text comes back. The AppState holds the installed tree and the current
 * filter, so a set_filter changes what later calls for children, categories, ages, views and
 * matching files answer. The first tests check those answers and the refusals on small trees. The
 * last two use threads and promises to fix the order in which competing filter requests arrive,
 * and check which of them takes effect.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <future>
#include <thread>
#include <tuple>

#include "app/command_surface.hpp"
#include "app/commands.hpp"
#include "app/filter_commands.hpp"
#include "app/wire_errors.hpp"
#include "tests/test_support.hpp"
#include "tests/tree_builder.hpp"

namespace tallyroot {
namespace {

using namespace testing_support;
using namespace std::chrono_literals;
using nlohmann::json;

// Holds one application state with a nine-entry tree. Googletest builds a new fixture for each
// test, so a filter left set by one test does not reach the next.
class FilterCommands : public ::testing::Test {
 protected:
  // The six files add up to 7400 bytes, which is the unfiltered size the tests expect. Tests name
  // entries by the ids below, so adding or moving an entry means changing those numbers as well.
  void SetUp() override {
    // Ids: 0 /data, 1 movie.mkv, 2 notes.txt, 3 node_modules, 4 a.js, 5 b.png,
    // 6 photos, 7 p.jpg, 8 q.iso
    ASSERT_TRUE(install_tree(*app,
                             make_tree({"/data",
                                        {{"movie.mkv", 6000, false, 1700000000}, {"notes.txt", 100, false, 1500000000}},
                                        {{"node_modules", {{"a.js", 40, false, 1600000000}, {"b.png", 60, false, 1600000000}}, {}},
                                         {"photos", {{"p.jpg", 900, false, 1600000000}, {"q.iso", 300, false, 1400000000}}, {}}}}),
                             0));
  }
  // Waits for background work while the state and the sink still exist, since the members are
  // destroyed after this.
  void TearDown() override { ASSERT_TRUE(app->threads.wait_idle(30s)); }

  // A refused command is recorded as a failure and gives null, so the test goes on. Null is also
  // the proper answer of clear_filter, so it is the EXPECT here that tells the two apart.
  json answer(std::string_view command, std::string_view args) {
    const Reply r = commands.call(command, args);
    EXPECT_TRUE(r.ok) << command << " " << args << " -> " << r.text;
    return r.ok ? json::parse(r.text) : json();
  }

  std::shared_ptr<AppState> app = std::make_shared<AppState>();
  std::shared_ptr<RecordingSink> sink = std::make_shared<RecordingSink>();
  // Declared last because it is built from app and sink, and members are initialised in the order
  // of declaration.
  Commands commands{app, sink, {}};
};

TEST_F(FilterCommands, SetFilterAnswersTotalsAndTheViewsFollow) {
  const json set = answer("set_filter", R"({"name":"*.iso","focus":6})");
  // Only q.iso matches, and it lies in photos (id 6), so root and focus have the same totals.
  EXPECT_EQ(set, json::parse(R"({"active":true,"root":{"files":1,"bytes":300},"focus":{"files":1,"bytes":300}})"));
  const json kids = answer("get_children", R"({"id":0,"offset":0,"limit":50})");
  ASSERT_EQ(kids.size(), 1u);
  EXPECT_EQ(kids[0]["name"], "photos");
  EXPECT_EQ(kids[0]["size"], 300);
  EXPECT_EQ(kids[0]["category"], "archives");
  // One total per category in a fixed order: images are second and archives, which take the ISO
  // file, fifth.
  EXPECT_EQ(answer("get_categories", R"({"id":0})"), json::parse("[0,0,0,0,300,0]"));
  EXPECT_EQ(answer("get_largest", R"({"id":0,"limit":5})").size(), 1u);
  EXPECT_EQ(answer("get_view", R"({"id":0,"depth":2,"minRatio":0})")["size"], 300);
  // Nothing set clears it, as clear_filter does.
  EXPECT_EQ(answer("set_filter", "{}")["active"], false);
  EXPECT_EQ(answer("get_children", R"({"id":0,"offset":0,"limit":50})").size(), 4u);
  // Images are b.png with 60 bytes and p.jpg with 900; a minimum of 61 leaves out the first by one
  // byte.
  answer("set_filter", R"({"categories":["images"],"minSize":61})");
  EXPECT_EQ(answer("get_categories", R"({"id":0})"), json::parse("[0,900,0,0,0,0]"));
  EXPECT_EQ(answer("clear_filter", "{}"), nullptr);
  EXPECT_EQ(answer("get_view", R"({"id":0,"depth":1,"minRatio":0})")["size"], 7400);
}

TEST_F(FilterCommands, BadFiltersAndSortsGetTheirErrors) {
  // An empty error means that the call must be refused but its text is not pinned.
  const std::vector<std::pair<std::string, std::string_view>> cases = {
      {R"({"name":"[abc"})", kBadPattern},
      {R"({"name":"a\udc80"})", {}},  // the reader refuses a lone surrogate itself
      {R"({"categories":["music"]})", kUnknownCategory},
      {R"({"minSize":-1})", kBadMinSize},
      {R"({"minSize":1.5})", kBadMinSize},
      {R"({"modifiedBefore":100,"modifiedAfter":200})", kBadDateRange},
      {R"({"modifiedBefore":0.5})", kBadDateRange},
      {R"({"categories":"images"})", {}},
      {R"({"focus":-3})", {}},
  };
  for (const auto& [args, error] : cases) {
    const Reply r = commands.call("set_filter", args);
    EXPECT_FALSE(r.ok) << args;
    if (!error.empty()) {
      EXPECT_EQ(r.text, error) << args;
    }
  }
  // A refused filter leaves none behind.
  EXPECT_EQ(answer("get_children", R"({"id":0,"offset":0,"limit":50})").size(), 4u);
  // An unknown sort key and an unknown direction share one error text.
  for (const char* args : {R"({"id":0,"offset":0,"limit":5,"sort":"colour"})",
                           R"({"id":0,"offset":0,"limit":5,"sort":"name","order":"up"})"}) {
    const Reply r = commands.call("get_children", args);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.text, kUnknownSort);
  }
  const json by_name = answer("get_children", R"({"id":0,"offset":0,"limit":5,"sort":"name"})");
  // Files and folders are mixed when sorted by name: movie.mkv, node_modules, notes.txt, photos.
  EXPECT_EQ(by_name[0]["name"], "movie.mkv");
  EXPECT_EQ(by_name[3]["name"], "photos");
  // A fractional time gets the same error as a bad date range.
  const Reply stale = commands.call("get_ages", R"({"id":0,"now":1.5})");
  EXPECT_EQ(stale.text, kBadDateRange);
}

TEST_F(FilterCommands, MatchingFilesAreBoundedAndTakeWholeFolders) {
  answer("set_filter", R"({"name":"node_modules"})");
  // The name matches the folder itself, so the folder stands as one item for both its files, 40 +
  // 60 = 100 bytes.
  const json whole = answer("get_matching_files", R"({"id":0,"limit":100})");
  ASSERT_EQ(whole["items"].size(), 1u);
  EXPECT_EQ(whole["items"][0]["id"], 3);
  EXPECT_EQ(whole["items"][0]["isDir"], true);
  EXPECT_EQ(whole["items"][0]["path"], "/data" + tallyroot::testing::joined("/node_modules"));
  EXPECT_EQ(whole["files"], 2);
  EXPECT_EQ(whole["bytes"], 100);
  // With a part that leaves some of the folder out, its matching files are
  // listed rather than the whole folder.
  answer("set_filter", R"({"name":"node_modules","categories":["images"]})");
  const json part = answer("get_matching_files", R"({"id":0,"limit":100})");
  ASSERT_EQ(part["items"].size(), 1u);
  // Id 5 is b.png, the one image in node_modules.
  EXPECT_EQ(part["items"][0]["id"], 5);
  // The limit bounds the list, not the totals.
  answer("set_filter", R"({"minSize":50})");
  const json one = answer("get_matching_files", R"({"id":0,"limit":1})");
  EXPECT_EQ(one["items"].size(), 1u);
  // A minimum of 50 leaves out just a.js with 40 bytes: five files remain, and 7400 - 40 = 7360
  // bytes.
  EXPECT_EQ(one["entries"], 5);
  EXPECT_EQ(one["files"], 5);
  EXPECT_EQ(one["bytes"], 7360);
  // A very large limit is accepted and simply lists all five.
  EXPECT_EQ(answer("get_matching_files", R"({"id":0,"limit":99999999})")["items"].size(), 5u);
  EXPECT_EQ(commands.call("get_matching_files", R"({"id":77,"limit":1})").text, kUnknown);

  // Folders with sizes of their own, as scanned ones have: the folder is
  // still one entry, its bytes the matching files'.
  ASSERT_TRUE(install_tree(*app,
                           make_tree({"/data",
                                      {},
                                      {{"node_modules",
                                        {{"a.js", 40, false, 1600000000}},
                                        {{"inner", {{"b.png", 60, false, 1600000000}}, {}, false, 0, 4096}},
                                        false,
                                        0,
                                        4096}},
                                      false,
                                      0,
                                      4096}),
                           0));
  answer("set_filter", R"({"name":"node_modules"})");
  const json owned = answer("get_matching_files", R"({"id":0,"limit":100})");
  ASSERT_EQ(owned["items"].size(), 1u) << owned.dump();
  EXPECT_EQ(owned["items"][0]["isDir"], true);
  EXPECT_EQ(owned["files"], 2);
  // Still 40 + 60: the 4096 bytes that each of the two folders has of its own are not counted.
  EXPECT_EQ(owned["bytes"], 100);
}

// Paths below a deeply nested folder are long: the list stops before their
// bytes pass the budget, and still counts every entry.
TEST_F(FilterCommands, MatchingPathsStayWithinTheirBudget) {
  DirSpec bottom{"leaf", {}, {}};
  for (int i = 0; i < 40; ++i) bottom.files.push_back({std::to_string(i), 1});
  DirSpec chain = bottom;
  // Builds the tree from the inside out, each round wrapping the chain so far in a new folder.
  // Every level adds 251 bytes to a path, slash included, so a file's path is about half a
  // megabyte and forty of them about 20 MB.
  for (int i = 0; i < 2000; ++i) chain = DirSpec{std::string(250, 'd'), {}, {std::move(chain)}};
  chain.name = "/deep";
  ASSERT_TRUE(install_tree(*app, make_tree(chain), 1));
  // The limit is far above the 40 files, so a shorter list can only come from the byte budget.
  const json all = answer("get_matching_files", R"({"id":0,"limit":10000})");
  EXPECT_EQ(all["entries"], 40);
  std::size_t bytes = 0;
  for (const json& item : all["items"]) bytes += item["path"].get<std::string>().size();
  // More than none and fewer than 40: the list must be cut part of the way, neither dropped whole
  // nor sent whole.
  EXPECT_GT(all["items"].size(), 0u);
  EXPECT_LT(all["items"].size(), 40u);
  EXPECT_LE(bytes, handlers::kMaxMatchingPathBytes);
}

TEST_F(FilterCommands, AgesByBandWithAGivenNow) {
  // 2024-06-15 00:00 UTC: 1700000000 (2023-11) is 1-2 years, 1600000000 and
  // 1500000000 are 2-5 and older, 1400000000 older.
  const json ages = answer("get_ages", R"({"id":0,"now":1718409600})");
  ASSERT_EQ(ages["bands"].size(), 5u);
  // The 6000 bytes are movie.mkv. The next band has a.js, b.png and p.jpg, 40 + 60 + 900 = 1000,
  // and the last has notes.txt and q.iso, 100 + 300 = 400.
  EXPECT_EQ(ages["bands"][2], json::parse(R"({"band":"oneToTwoYears","bytes":6000,"files":1})"));
  EXPECT_EQ(ages["bands"][3], json::parse(R"({"band":"twoToFiveYears","bytes":1000,"files":3})"));
  EXPECT_EQ(ages["bands"][4], json::parse(R"({"band":"older","bytes":400,"files":2})"));
  answer("set_filter", R"({"name":"*.iso"})");
  EXPECT_EQ(answer("get_ages", R"({"id":0,"now":1718409600})")["bands"][4]["bytes"], 300);
  // The time may be left out.
  EXPECT_TRUE(commands.call("get_ages", R"({"id":0})").ok);
  EXPECT_EQ(commands.call("get_ages", R"({"id":99})").text, kUnknown);
}

TEST_F(FilterCommands, AnOvertakenAskIsRefusedAndTheNewestFilterHolds) {
  // Taken before any filter is set, to compare with after a round that ends in clear_filter.
  const json whole = answer("get_categories", R"({"id":0})");
  answer("set_filter", R"({"name":"*.mkv"})");
  // Each ask arrives on its own thread and waits for its turn there; a later
  // one arrives while the earlier waits, or while its pass runs.
  // The older may be a filter or a clear of either kind.
  const std::vector<std::tuple<std::string_view, std::string_view, std::string_view>> cases = {
      {"set_filter", R"({"name":"*.iso"})", "set_filter"},
      {"set_filter", R"({"name":"*.iso"})", "clear_filter"},
      {"set_filter", "{}", "set_filter"},
      {"clear_filter", "{}", "set_filter"},
  };
  for (const auto& [first, first_args, newer] : cases) {
    // The promises fix the order: the older request announces itself, then the newer one does, and
    // only then does the older make its call. Without them either could arrive first and the
    // result would vary.
    std::promise<void> older_arrived, newer_arrived;
    Reply older_reply;
    std::thread older([&, first = first, first_args = first_args] {
      // Created on the thread that makes the call, and before the promise is set, so this request
      // has arrived by the time the main thread goes on.
      const ArrivingCommand arriving(first);
      older_arrived.set_value();
      newer_arrived.get_future().wait();
      older_reply = commands.call(first, first_args);
    });
    older_arrived.get_future().wait();
    {
      // Must stay alive until the newer command is called below, at the end of this block.
      const ArrivingCommand arriving(newer);
      newer_arrived.set_value();
      // The join comes before older_reply is read; the reply has no lock of its own.
      older.join();
      EXPECT_FALSE(older_reply.ok) << first << first_args << newer;
      EXPECT_EQ(older_reply.text, kCancelledOpen) << first << first_args << newer;
      // The refused ask left the filter before it in place.
      EXPECT_EQ(answer("get_categories", R"({"id":0})"), json::parse("[6000,0,0,0,0,0]")) << first << first_args;
      // The newer request runs on the thread that announced it and takes effect.
      answer(newer, newer == "set_filter" ? R"({"name":"*.jpg"})" : "{}");
    }
    EXPECT_EQ(answer("get_categories", R"({"id":0})"),
              newer == "set_filter" ? json::parse("[0,900,0,0,0,0]") : whole)
        << newer;
    // Puts the *.mkv filter back, because the next round expects it to survive the refused
    // request.
    answer("set_filter", R"({"name":"*.mkv"})");
  }
  // Asks a host did not announce, and those of other commands, are never stopped.
  const ArrivingCommand other("get_view");
  EXPECT_EQ(answer("set_filter", R"({"name":"*.iso"})")["active"], true);
}

TEST_F(FilterCommands, ARefusedFilterOvertakesNothing) {
  // A bad pattern, category, size or date typed after a good filter is
  // refused and changes nothing, so the good one still lands.
  for (const std::string_view bad : {R"({"name":"[a"})", R"({"categories":["none"]})", R"({"minSize":-1})",
                                     R"({"name":7})"}) {
    // Starts from a different filter, so the 300 bytes expected at the end prove that the older
    // *.iso request really took effect.
    answer("set_filter", R"({"name":"*.mkv"})");
    std::promise<void> older_arrived, newer_arrived;
    Reply older_reply;
    std::thread older([&] {
      const ArrivingCommand arriving("set_filter", R"({"name":"*.iso"})");
      older_arrived.set_value();
      newer_arrived.get_future().wait();
      older_reply = commands.call("set_filter", R"({"name":"*.iso"})");
    });
    older_arrived.get_future().wait();
    {
      // The arguments are announced along with the command here. A request whose arguments will be
      // refused must not count as newer, so the older call still succeeds.
      const ArrivingCommand arriving("set_filter", bad);
      newer_arrived.set_value();
      older.join();
      EXPECT_TRUE(older_reply.ok) << bad << older_reply.text;
      EXPECT_FALSE(commands.call("set_filter", bad).ok) << bad;
    }
    EXPECT_EQ(answer("get_categories", R"({"id":0})"), json::parse("[0,0,0,0,300,0]")) << bad;  // the ISO image's
  }
}

}  // namespace
}  // namespace tallyroot
