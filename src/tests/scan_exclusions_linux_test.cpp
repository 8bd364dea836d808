// start_scan's exclusion arguments: refused when they are no globs, and what
// they leave out counted in scan-done.

#include <gtest/gtest.h>

#include <fstream>

#include <nlohmann/json.hpp>

#include "app/commands.hpp"
#include "tests/test_support.hpp"

namespace tallyroot {
namespace {

using namespace testing_support;
using namespace std::chrono_literals;

// Runs start_scan with exclusion arguments and judges it by two outputs: the direct reply, which
// carries refusals, and the events a recording sink gathers while the scan works on its own
// threads. Events are complete only once app->threads is idle, so the tests wait for that before
// they read the sink. TearDown waits again, so that no job outlives the temporary folder it walks.
class ScanExclusions : public ::testing::Test {
 protected:
  void TearDown() override { EXPECT_TRUE(app->threads.wait_idle(30s)); }
  Reply call(std::string_view command, const nlohmann::json& args) { return commands.call(command, args.dump()); }

  std::shared_ptr<AppState> app = std::make_shared<AppState>();
  std::shared_ptr<RecordingSink> sink = std::make_shared<RecordingSink>();
  Commands commands{app, sink, {}};
  TempDir dir;
};

TEST_F(ScanExclusions, BadArgumentsAreRefusedBeforeAnyScanStarts) {
  struct Case {
    nlohmann::json args;
    std::string error;
  };
  // The element index in the messages counts from 0: in {"a", 3} the number is element 1.
  const Case cases[] = {
      {{{"path", dir.path()}, {"exclude", {"*.iso", "[abc"}}}, "unclosed '[' in exclude pattern \"[abc\""},
      {{{"path", dir.path()}, {"exclude", {""}}}, "empty exclude pattern"},
      {{{"path", dir.path()}, {"exclude", "*.iso"}},
       "invalid argument \"exclude\" for command \"start_scan\": expected an array of strings, found string \"*.iso\""},
      {{{"path", dir.path()}, {"exclude", {"a", 3}}},
       "invalid argument \"exclude\" for command \"start_scan\": element 1: expected a string, found number 3"},
      {{{"path", dir.path()}, {"excludeCaches", "yes"}},
       "invalid argument \"excludeCaches\" for command \"start_scan\": expected true or false, found string \"yes\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.dump());
    const Reply r = call("start_scan", c.args);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.text, c.error);
  }
  ASSERT_TRUE(app->threads.wait_idle(30s));
  // A refused call must not leave a job behind; the wait above gives a wrongly started one time to
  // send its closing event.
  EXPECT_TRUE(sink->named("scan-done").empty());
  EXPECT_TRUE(sink->named("scan-error").empty());
}

TEST_F(ScanExclusions, ScanDoneCountsWhatWasLeftOutAndNamesTheRules) {
  const std::string root = dir.path();
  std::ofstream(root + "/keep.txt") << std::string(30, 'x');
  std::ofstream(root + "/big.iso") << std::string(500, 'x');
  std::filesystem::create_directories(root + "/cache/inner");
  std::ofstream(root + "/cache/CACHEDIR.TAG") << "Signature: 8a477f597d28d172789f06886806bc55";
  std::ofstream(root + "/cache/inner/data") << std::string(900, 'x');

  // With apparent sizes the figures are file lengths, not disk blocks, so 30 and 500 can be
  // expected exactly.
  ASSERT_EQ(call("start_scan", {{"path", root}, {"apparent", true}, {"exclude", {"*.iso"}}, {"excludeCaches", true}}).text,
            "null");
  ASSERT_TRUE(app->threads.wait_idle(30s));
  const auto done = sink->named("scan-done");
  ASSERT_EQ(done.size(), 1u);
  const nlohmann::json d = nlohmann::json::parse(done[0].payload);
  EXPECT_EQ(d["size"], 30 + own_size_of(root));  // and the folder's own size
  EXPECT_EQ(d["files"], 1);
  // The two entries are big.iso and the whole cache folder. Only the file's 500 bytes are counted;
  // the 900 below cache are not.
  EXPECT_EQ(d["excluded"], (nlohmann::json{{"entries", 2}, {"bytes", 500}, {"patterns", {"*.iso"}}, {"caches", true}}));

  // Without rules, scan-done says nothing of them.
  ASSERT_EQ(call("start_scan", {{"path", root}}).text, "null");
  ASSERT_TRUE(app->threads.wait_idle(30s));
  // The sink still holds the first scan's event, so the last one is read.
  EXPECT_FALSE(nlohmann::json::parse(sink->named("scan-done").back().payload).contains("excluded"));
}

}  // namespace
}  // namespace tallyroot
