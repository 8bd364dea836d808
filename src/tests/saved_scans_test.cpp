// export_scan and open_scan through the commands, and the read-only tree an
// opened file gives.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <nlohmann/json.hpp>
#include <thread>

#include "app/commands.hpp"
#include "tests/test_support.hpp"
#include "app/wire.hpp"

namespace tallyroot {
namespace {

using namespace testing_support;
using namespace std::chrono_literals;
using nlohmann::json;

// Carries a small scanned tree through export, opening and rescanning, and checks which commands
// each resulting tree accepts. A scan's scanId goes into the export, the exported file goes into
// open, and the opened tree replaces the scanned one in the shared AppState under a new, higher
// id. Refused exports and failed opens are followed by a look at the target folder or the view,
// which must be as before. Jobs run on app->threads, so a result is read only after a wait for
// idle or from the command's own reply.
class SavedScans : public ::testing::Test {
 protected:
  void SetUp() override {
    write_file(dir / "big.bin", std::string(5000, 'b'));
    write_file(dir / "docs/a.txt", std::string(300, 'a'));
    write_file(dir / "docs/inner/c.txt", std::string(101, 'd'));
  }
  void TearDown() override { EXPECT_TRUE(app->threads.wait_idle(30s)); }

  Reply call(std::string_view command, const std::string& args = "{}") { return commands.call(command, args); }

  // The scan-done event is read only after the threads are idle, and the last one is taken because
  // the sink also holds those of earlier scans.
  json scan() {
    EXPECT_EQ(call("start_scan", "{\"path\":" + quote(dir.path()) + ",\"apparent\":true}").text, "null");
    EXPECT_TRUE(app->threads.wait_idle(30s));
    return json::parse(sink->named("scan-done").back().payload);
  }
  Reply export_to(const std::string& path, std::uint64_t scan_id) {
    return call("export_scan", "{\"path\":" + quote(path) + ",\"scanId\":" + std::to_string(scan_id) + "}");
  }
  // With apparent false the field is left out rather than sent as false, so this also exercises
  // the default, which is the disk measure.
  Reply open(const std::string& path, bool apparent = true) {
    return call("open_scan", "{\"path\":" + quote(path) + (apparent ? ",\"apparent\":true}" : "}"));
  }
  json root() { return json::parse(call("get_view", R"({"id":0,"depth":1,"minRatio":0})").text); }
  // Looks only among the root's direct children and returns kNoNode when the name is absent. Ids
  // belong to one tree, so look them up again after a scan or an open.
  std::uint64_t child_id(const std::string& name) {
    for (const auto& k : json::parse(call("get_children", R"({"id":0,"offset":0,"limit":100})").text))
      if (k["name"] == name) return k["id"];
    return kNoNode;
  }

  std::shared_ptr<AppState> app = std::make_shared<AppState>();
  std::shared_ptr<RecordingSink> sink = std::make_shared<RecordingSink>();
  Commands commands{app, sink,
                    HostFacilities{[](const std::string&) -> std::optional<std::string> { return std::nullopt; }, ""}};
  TempDir dir;
  TempDir out;
};

TEST_F(SavedScans, ExportedScanOpensAsANewReadOnlyGeneration) {
  const json done = scan();
  EXPECT_EQ(done["readOnly"], false);
  const std::uint64_t scan_id = done["scanId"];
  const std::string file = out / "scan.json";

  const Reply saved = export_to(file, scan_id);
  ASSERT_TRUE(saved.ok) << saved.text;
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  // The byte count in the reply must equal the size of the finished file on disk.
  EXPECT_EQ(saved.text, "{\"path\":" + quote(file) + ",\"bytes\":" + std::to_string(st.st_size) + "}");

  const Reply opened = open(file);
  ASSERT_TRUE(opened.ok) << opened.text;
  const json answer = json::parse(opened.text);
  EXPECT_EQ(answer["readOnly"], true);
  EXPECT_EQ(answer["path"], dir.path());
  EXPECT_EQ(answer["size"], done["size"]);
  EXPECT_EQ(answer["files"], done["files"]);
  EXPECT_EQ(answer["dirs"], done["dirs"]);
  EXPECT_EQ(answer["measure"], "apparent");
  EXPECT_GT(answer["scanId"].get<std::uint64_t>(), scan_id);
  EXPECT_EQ(root()["size"], done["size"]);
  // The other measure comes from the same file.
  const json disk = json::parse(open(file, false).text);
  EXPECT_EQ(disk["measure"], "disk");
#ifndef _WIN32
  // Three non-empty files of at least one 4096-byte block each make 12288, which their 5401 bytes
  // of content could not reach. The check therefore tells the two measures apart.
  EXPECT_GE(disk["size"].get<std::uint64_t>(), 3 * 4096u);  // allocated blocks; a Windows listing has none
#endif
  // The second open replaced the tree of the first, so the id to use from here on is the later
  // one.
  const std::uint64_t current = disk["scanId"];

  // Nothing of an opened tree reaches the disk; the path can still be copied.
  const std::uint64_t big = child_id("big.bin");
  ASSERT_NE(big, kNoNode);
  // The second id is out of date as well, yet the answer is the same: being read-only is reported
  // ahead of a stale id.
  for (const std::uint64_t id_scan : {current, scan_id}) {
    EXPECT_EQ(call("trash_items", "{\"ids\":[" + std::to_string(big) + "],\"scanId\":" + std::to_string(id_scan) + "}").text,
              "alleen-lezen scan");
  }
  EXPECT_EQ(call("undo_trash").text, "alleen-lezen scan");
  EXPECT_EQ(call("reveal", "{\"id\":" + std::to_string(big) + "}").text, "alleen-lezen scan");
  EXPECT_EQ(call("get_path", "{\"id\":" + std::to_string(big) + "}").text, quote(dir / "big.bin"));
  EXPECT_EQ(read_file(dir / "big.bin"), std::string(5000, 'b'));

  // An opened tree exports too, to the same text but for the time.
  const Reply again = export_to(out / "again.json", current);
  ASSERT_TRUE(again.ok) << again.text;
  // This file was exported while the tree showed the disk measure, and opening it by apparent size
  // still gives the original total. An export thus carries both measures, whichever one is shown.
  EXPECT_EQ(json::parse(open(out / "again.json").text)["size"], done["size"]);

  // A scan afterwards is an ordinary one again.
  const json rescanned = scan();
  EXPECT_EQ(rescanned["readOnly"], false);
  EXPECT_EQ(call("reveal", "{\"id\":0}").text, "null");
}

TEST_F(SavedScans, ExportRefusals) {
  // Without a tree the answer is the same for any id, so this has to come before the first scan.
  EXPECT_EQ(export_to(out / "x.json", 1).text, "geen scan");
  const std::uint64_t scan_id = scan()["scanId"];
  struct Case {
    std::string path;
    std::uint64_t scan_id;
    std::string error;
  };
  write_file(out / "taken.json", "mine");
  // Each case breaks one condition. A parent that is a regular file answers like a parent that
  // does not exist, and scan_id + 1 is an id not handed out yet.
  const Case cases[] = {
      {out / "taken.json", scan_id, "bestaat al"},
      {out / "missing/x.json", scan_id, "niet gevonden"},
      {out / "taken.json/x.json", scan_id, "niet gevonden"},
      {"relative.json", scan_id, "geen absoluut pad"},
      {out / "x.json", scan_id + 1, "verouderde scan"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const Reply r = export_to(c.path, c.scan_id);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.text, c.error);
  }
  EXPECT_EQ(read_file(out / "taken.json"), "mine");
  // Nothing half-written is left behind.
  std::size_t entries = 0;
  // Adds one for each name other than taken.json, so a leftover partial file, an x.json or a newly
  // made folder would all be counted.
  for (const auto& e : fs::directory_iterator(out.path())) entries += e.path().filename() != "taken.json";
  EXPECT_EQ(entries, 0u);
  EXPECT_FALSE(call("export_scan", "{\"path\":\"/x\"}").ok);
}

TEST_F(SavedScans, ABadFileInstallsNothing) {
  const json done = scan();
  const std::string before = call("get_view", R"({"id":0,"depth":8,"minRatio":0})").text;
  // The text stops inside the third line, after its root folder has already been read, so a partly
  // built tree must be dropped. That line is 12 characters long, which gives the position 3:12
  // expected below.
  write_file(out / "cut.json", "[1,2,{},\n[{\"name\":\"/x\"},\n{\"name\":\"a\",");
  write_file(out / "not-ncdu.json", "{\"hello\":1}");
  struct Case {
    std::string path;
    std::string error;
  };
  const Case cases[] = {
      {out / "cut.json", "import:ends_early:3:12"},
      {out / "not-ncdu.json", "import:expected_number_or_folder:1:1"},
      {out / "missing.json", "niet gevonden"},
      {out.path(), "import:not_a_file:0:0"},
  };
  for (const Case& c : cases) {
    const Reply r = open(c.path);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.text, c.error);
  }
  EXPECT_EQ(call("get_view", R"({"id":0,"depth":8,"minRatio":0})").text, before);
  EXPECT_EQ(call("reveal", "{\"id\":0}").text, "null");  // still the scanned tree
  // The scan's id is still accepted, so the failed opens did not move the generation on.
  EXPECT_TRUE(export_to(out / "ok.json", done["scanId"]).ok);
}

TEST_F(SavedScans, OpeningCancelsARunningScanWhichNeverReplacesIt) {
  const std::uint64_t first = scan()["scanId"];
  ASSERT_TRUE(export_to(out / "scan.json", first).ok);
  // A scan that runs until it is cancelled, then finishes with a tree anyway.
  std::atomic<bool> started{false};
  // Stands in for a slow scan: it waits in steps of 10 ms, at most about 30 seconds, until cancel
  // is set. The real scan then runs on the same state, so the job tries to finish after the opened
  // file has taken its place.
  app->scan = [&](const std::string& path, ScanState& state) {
    started = true;
    for (int i = 0; i < 3000 && !state.cancel.load(); ++i) std::this_thread::sleep_for(10ms);
    return scan_path(path, state);
  };
  ASSERT_EQ(call("start_scan", "{\"path\":" + quote(dir.path()) + "}").text, "null");
  while (!started) std::this_thread::sleep_for(1ms);
  // Sent only once the job has reported that it started, so there is a running scan to cancel.
  const Reply opened = open(out / "scan.json");
  ASSERT_TRUE(opened.ok) << opened.text;
  ASSERT_TRUE(app->threads.wait_idle(30s));
  // The old job ran past its cancel check, but the opened tree stays.
  EXPECT_EQ(call("reveal", "{\"id\":0}").text, "alleen-lezen scan");
  // The one event belongs to the first scan; the cancelled job must not announce a result. Waiting
  // for idle first gives a late event the chance to show up.
  EXPECT_EQ(sink->named("scan-done").size(), 1u);
  EXPECT_EQ(json::parse(opened.text)["scanId"], app->tree_generation);
}

}  // namespace
}  // namespace tallyroot
