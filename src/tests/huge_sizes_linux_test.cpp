// Sparse files whose lengths add up past 2^64, through the real commands and
// the command line: the totals stop at the ceiling and say so, the export
// reads back, a rescan compares with the one before, and moving a file to the
// trash frees its bytes.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>

#include "app/commands.hpp"
#include "app/history.hpp"
#include "tests/private_tmpfs_linux.hpp"
#include "tests/test_support.hpp"

namespace tallyroot {
namespace {

using namespace testing_support;
using namespace std::chrono_literals;
using nlohmann::json;

constexpr std::uint64_t kHugeFile = (std::uint64_t{1} << 63) - 1;  // the longest file Linux allows
constexpr std::uint64_t kCeiling = UINT64_MAX;

bool make_sized(const std::string& path, std::uint64_t size) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  const int fd = open(path.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
  const bool ok = fd >= 0 && ftruncate(fd, static_cast<off_t>(size)) == 0;
  if (fd >= 0) close(fd);
  return ok;
}

// A folder for files of kHugeFile bytes that take no room: tmpfs allows
// them, ext4 stops at 16 TiB. None when no file system here does.
std::optional<std::string> huge_file_base() {
  for (const char* base : {"/dev/shm", "/tmp"}) {
    if (access(base, W_OK) != 0) continue;
    TempDir probe(base);
    if (make_sized(probe / "probe", kHugeFile)) return base;
  }
  return std::nullopt;
}

class HugeSizes : public ::testing::Test {
 protected:
  void SetUp() override {
    base = huge_file_base();
    if (!base) GTEST_SKIP() << "no file system here takes a file of 2^63 - 1 bytes";
    disk.emplace(base->c_str());
    for (const char* f : {"one/x.img", "two/y.img", "three/z.img"}) ASSERT_TRUE(make_sized(*disk / f, kHugeFile)) << f;
  }
  void TearDown() override { EXPECT_TRUE(app->threads.wait_idle(30s)); }

  Reply call(std::string_view command, const json& args = json::object()) {
    return commands.call(command, args.dump());
  }
  json answer(std::string_view command, const json& args = json::object()) {
    const Reply r = call(command, args);
    EXPECT_TRUE(r.ok) << command << ": " << r.text;
    return r.ok ? json::parse(r.text) : json();
  }
  // The scan-done payload of a scan by apparent size, its snapshot saved.
  json scan() {
    const std::size_t before = sink->named("scan-done").size();
    EXPECT_EQ(call("start_scan", {{"path", disk->path()}, {"apparent", true}}).text, "null");
    EXPECT_TRUE(app->threads.wait_idle(30s));
    EXPECT_TRUE(app->history->wait_saved(30s));
    const auto done = sink->named("scan-done");
    if (done.size() != before + 1) {
      ADD_FAILURE() << "no scan-done";
      return json();
    }
    return json::parse(done.back().payload);
  }
  // The children of `id` by name: their sizes.
  std::map<std::string, std::uint64_t> children(std::uint32_t id) {
    std::map<std::string, std::uint64_t> out;
    for (const json& item : answer("get_children", {{"id", id}, {"offset", 0}, {"limit", 100}}))
      out[item["name"]] = item["size"];
    return out;
  }

  std::optional<std::string> base;
  std::optional<TempDir> disk;
  TempDir data;
  std::shared_ptr<AppState> app = std::make_shared<AppState>();
  std::shared_ptr<RecordingSink> sink = std::make_shared<RecordingSink>();
  Commands commands{app, sink, HostFacilities{nullptr, data.path()}};
};

TEST_F(HugeSizes, TotalsStopAtTheCeilingTheExportReadsBackAndARescanCompares) {
  const json first = scan();
  EXPECT_EQ(first["size"].get<std::uint64_t>(), kCeiling);
  EXPECT_EQ(answer("get_categories", {{"id", 0}})[4].get<std::uint64_t>(), kCeiling) << "archives";
  // Each folder holds its file and its own size.
  auto own = [&](const char* name) { return own_size_of(*disk / name); };
  const std::map<std::string, std::uint64_t> sizes{
      {"one", kHugeFile + own("one")}, {"two", kHugeFile + own("two")}, {"three", kHugeFile + own("three")}};
  EXPECT_EQ(children(0), sizes);

  // Saved and opened again: the same figures.
  const std::string file = data / "huge.json";
  ASSERT_TRUE(call("export_scan", {{"path", file}, {"scanId", first["scanId"]}}).ok);
  const json opened = answer("open_scan", {{"path", file}, {"apparent", true}});
  EXPECT_EQ(opened["size"].get<std::uint64_t>(), kCeiling);
  EXPECT_EQ(children(0), sizes);

  const std::uint64_t one_before = kHugeFile + own("one");
  // One byte more in one, and a new folder of 2^63 bytes.
  ASSERT_TRUE(make_sized(*disk / "one/b", 1));
  ASSERT_TRUE(make_sized(*disk / "four/w.img", kHugeFile));
  ASSERT_TRUE(make_sized(*disk / "four/v", 1));
  const json second = scan();
  EXPECT_EQ(second["size"].get<std::uint64_t>(), kCeiling);
  const json list = answer("list_snapshots");
  ASSERT_FALSE(list.empty());
  const json compared = answer("compare_snapshot", {{"scanId", second["scanId"]}, {"key", list[0]["key"]}});
  EXPECT_EQ(compared["before"].get<std::uint64_t>(), kCeiling);
  EXPECT_EQ(compared["size"].get<std::uint64_t>(), kCeiling);
  const json growth = answer("get_growth", {{"limit", 10}});
  ASSERT_EQ(growth["grew"].size(), 2u) << growth.dump();
  EXPECT_EQ(growth["grew"][0]["path"], "four");
  EXPECT_EQ(growth["grew"][0]["status"], "past");
  EXPECT_EQ(growth["grew"][0]["size"].get<std::uint64_t>(), kHugeFile + 1 + own("four"));
  EXPECT_EQ(growth["grew"][1]["path"], "one");
  EXPECT_EQ(growth["grew"][1]["before"].get<std::uint64_t>(), one_before);
  EXPECT_EQ(growth["grew"][1]["size"].get<std::uint64_t>(), kHugeFile + 1 + own("one"));
  EXPECT_EQ(growth["shrank"], json::array());
}

// The command line keeps `size` a number and adds "sizeSaturated": true
// when the total stands at the ceiling.
TEST_F(HugeSizes, TheCommandLineSaysWhenTheTotalIsAtTheCeiling) {
  for (const bool apparent : {true, false}) {
    SCOPED_TRACE(apparent ? "apparent" : "disk");
    const std::string cmd =
        std::string("'") + TALLYROOT_BINARY + "' scan '" + disk->path() + "'" + (apparent ? " --apparent-size" : "");
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string out;
    std::array<char, 4096> buf{};
    for (std::size_t n; (n = std::fread(buf.data(), 1, buf.size(), p)) > 0;) out.append(buf.data(), n);
    ASSERT_EQ(pclose(p), 0) << out;
    const json j = json::parse(out);
    if (apparent) {
      EXPECT_EQ(j["size"].get<std::uint64_t>(), kCeiling);
      EXPECT_EQ(j["sizeSaturated"], true);
      EXPECT_LT(out.find("\"size\""), out.find("\"sizeSaturated\""));
    } else {
      EXPECT_LT(j["size"].get<std::uint64_t>(), std::uint64_t{1} << 20);  // a few blocks
      EXPECT_FALSE(j.contains("sizeSaturated"));
    }
  }
}

[[noreturn]] void fail(const std::string& why) {
  std::fprintf(stderr, "%s\n", why.c_str());
  std::_Exit(1);
}

// In a death-test child, on a private tmpfs that holds its own trash: the
// bytes a move frees are counted past the ceiling of the total.
[[noreturn]] void trash_below_the_ceiling() {
  const std::string root = private_tmpfs("size=1m", fail);
  {
    const std::string top = root + "/top";
    // z.img a little shorter, so that two of the files and the folders' own
    // sizes stay below the ceiling.
    constexpr std::uint64_t kShorter = kHugeFile - (1u << 20);
    for (const char* f : {"/one/x.img", "/two/y.img"})
      if (!make_sized(top + f, kHugeFile)) fail("cannot make a huge file");
    if (!make_sized(top + "/three/z.img", kShorter)) fail("cannot make a huge file");
    const std::uint64_t own_one = own_size_of(top + "/one");
    const std::uint64_t left = kHugeFile + kShorter + own_size_of(top) + own_size_of(top + "/two") +
                               own_size_of(top + "/three");
    TempDir data;
    setenv("XDG_DATA_HOME", (data / "share").c_str(), 1);
    auto app = std::make_shared<AppState>();
    auto sink = std::make_shared<RecordingSink>();
    Commands commands(app, sink, HostFacilities{nullptr, data.path()});
    if (commands.call("start_scan", json{{"path", top}, {"apparent", true}}.dump()).text != "null" ||
        !sink->wait_closing() || !app->threads.wait_idle(30s))
      fail("the scan did not end");
    const json done = json::parse(sink->named("scan-done").back().payload);
    std::uint32_t one = 0;
    for (const json& item : json::parse(commands.call("get_children", R"({"id":0,"offset":0,"limit":10})").text))
      if (item["name"] == "one") one = item["id"];
    const Reply moved = commands.call("trash_items", json{{"ids", {one}}, {"scanId", done["scanId"]}}.dump());
    if (!moved.ok) fail("trash_items: " + moved.text);
    const json result = json::parse(moved.text);
    if (result["freed"].get<std::uint64_t>() != kHugeFile + own_one) fail("freed " + result["freed"].dump());
    const json view = json::parse(commands.call("get_view", R"({"id":0,"depth":1,"minRatio":0})").text);
    if (view["size"].get<std::uint64_t>() != left) fail("the total after the move: " + view["size"].dump());
    if (!commands.call("undo_trash", "{}").ok) fail("undo_trash");
    const json back = json::parse(commands.call("get_view", R"({"id":0,"depth":1,"minRatio":0})").text);
    if (back["size"].get<std::uint64_t>() != kCeiling) fail("the total after the undo: " + back["size"].dump());
    if (!app->threads.wait_idle(30s)) fail("threads still busy");
  }
  umount2(root.c_str(), MNT_DETACH);
  rmdir(root.c_str());
  std::_Exit(0);
}

TEST(HugeSizesTrash, AMoveFreesItsBytesBelowATotalAtTheCeiling) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting needs root";
  if (system("unshare --mount --propagation private true >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "no private mount namespace here";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(trash_below_the_ceiling(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace tallyroot
