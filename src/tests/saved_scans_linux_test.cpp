// Saved scans on Linux: the file named may be a FIFO, a device or a link, a
// read may take long and is then cancelled by whatever comes next, and an
// export's permissions follow the umask.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <future>
#include <nlohmann/json.hpp>

#include "app/commands.hpp"
#include "tests/private_tmpfs_linux.hpp"
#include "tests/stalled_read.hpp"
#include "tests/test_support.hpp"

namespace tallyroot {
namespace {

using namespace testing_support;
using namespace std::chrono_literals;
using nlohmann::json;

// Runs exports and opens through Commands on real files, then checks the tree generation, the view
// or the target folder to see what changed. A test first calls scan, because export_to needs the
// scanId from the scan-done payload. Opens go through open_async and answer, so a read that blocks
// can be cancelled from the test's own thread. One test swaps app->import for a read that stalls
// on demand. The full-disk check stands apart from the fixture: it runs in a child process and
// reports through its exit code.
class SavedScansLinux : public ::testing::Test {
 protected:
  void SetUp() override { write_file(dir / "docs/a.txt", std::string(300, 'a')); }
  void TearDown() override {
    // A test that ended early may leave a job running, so it is cancelled before the wait;
    // otherwise the wait could use up its 30 seconds.
    call("cancel_scan");
    EXPECT_TRUE(app->threads.wait_idle(30s));
  }

  Reply call(std::string_view command, const std::string& args = "{}") { return commands.call(command, args); }
  json scan() {
    // The sink keeps the events of earlier scans. Counting them before the start lets the wait ask
    // for one more, so a second scan in the same test is not satisfied by the first one's event.
    const std::size_t before = sink->named("scan-done").size();
    EXPECT_EQ(call("start_scan", "{\"path\":" + quote(dir.path()) + "}").text, "null");
    EXPECT_TRUE(sink->wait_closing(before + 1));
    return json::parse(sink->named("scan-done").back().payload);
  }
  Reply export_to(const std::string& path, std::uint64_t scan_id) {
    return call("export_scan", "{\"path\":" + quote(path) + ",\"scanId\":" + std::to_string(scan_id) + "}");
  }
  // open_scan on a thread of its own. A read that has not answered within
  // the limit is cancelled, so that a hang fails the test instead of stalling it.
  std::future<Reply> open_async(const std::string& path) {
    // The path is captured by value because the thread can outlive the reference passed in.
    return std::async(std::launch::async, [this, path] { return call("open_scan", "{\"path\":" + quote(path) + "}"); });
  }
  // On a timeout the failure is recorded without leaving the function, since get() must still be
  // reached. That get() blocks until open_scan returns, which is why the cancel comes before it.
  Reply answer(std::future<Reply>& pending) {
    if (pending.wait_for(20s) != std::future_status::ready) {
      ADD_FAILURE() << "open_scan did not answer";
      call("cancel_scan");
    }
    return pending.get();
  }
  Reply open(const std::string& path) {
    auto pending = open_async(path);
    return answer(pending);
  }
  std::string whole_view() { return call("get_view", R"({"id":0,"depth":8,"minRatio":0})").text; }

  std::shared_ptr<AppState> app = std::make_shared<AppState>();
  std::shared_ptr<RecordingSink> sink = std::make_shared<RecordingSink>();
  // Members are initialised in declaration order, so app and sink must stay above commands, which
  // is built from them.
  Commands commands{app, sink, {}};
  TempDir dir;
  TempDir out;
};

// A FIFO without a writer would block a plain open for reading, and /dev/zero never ends, so the
// kind of file has to be settled before any content is read. The link leads to the FIFO and must
// give the same answer.
TEST_F(SavedScansLinux, OpenRefusesWhatIsNotARegularFileAtOnce) {
  const json done = scan();
  const std::string before = whole_view();
  const std::string fifo = out / "pipe.json";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  ASSERT_EQ(::symlink(fifo.c_str(), (out / "link.json").c_str()), 0);
  for (const std::string& path : {fifo, out / "link.json", std::string("/dev/zero")}) {
    const Reply r = open(path);
    EXPECT_FALSE(r.ok) << path;
    EXPECT_EQ(r.text, "import:not_a_file:0:0") << path;
  }
  EXPECT_EQ(whole_view(), before);
  // An install would have moved the generation on; equality with the scan's own id shows that none
  // took place.
  EXPECT_EQ(app->tree_generation, done["scanId"].get<std::uint64_t>());
}

TEST_F(SavedScansLinux, AStalledReadIsCancelledByEveryNewerJobAndInstallsNothing) {
  const json done = scan();
  const std::string saved = out / "saved.json";
  ASSERT_TRUE(export_to(saved, done["scanId"]).ok);
  StalledRead stalled_read;
  // Only the path /stalled is diverted; the saved file still goes through the real import, which
  // the third case needs. The hook refers to the local stalled_read, so no open may still be using
  // it when the test body returns.
  app->import = [&](const std::string& path, const ImportOptions& options) {
    return path == "/stalled" ? stalled_read(options) : import_ncdu_file(path, options);
  };
  struct Case {
    const char* what;
    std::function<void()> cancel;
    bool replaced;         // the newer job installed a tree of its own
    bool read_only_after;  // the tree afterwards is one read from a file
  };
  // Declared outside the loop because the third case's cancel starts this open and the loop body
  // collects it later. It is valid only in that case, as get() empties it again.
  std::future<Reply> next_open;
  const Case cases[] = {
      {"Stop", [&] { EXPECT_EQ(call("cancel_scan").text, "null"); }, false, false},
      {"a new scan", [&] { scan(); }, true, false},
      {"another file", [&] { next_open = open_async(saved); }, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::uint64_t generation = app->tree_generation;
    const std::string before = whole_view();
    auto stalled = open_async("/stalled");
    ASSERT_TRUE(stalled_read.wait_stalled());
    // The other commands go on meanwhile.
    EXPECT_EQ(whole_view(), before);
    // Cancelling only after wait_stalled has succeeded makes sure that a read in progress is
    // interrupted, not one that has yet to begin.
    c.cancel();
    const Reply r = answer(stalled);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.text, "afgebroken");
    if (next_open.valid()) {
      const Reply opened = answer(next_open);
      ASSERT_TRUE(opened.ok) << opened.text;
      EXPECT_EQ(json::parse(opened.text)["scanId"], app->tree_generation);
    }
    // The generation is compared only once all jobs are idle, so an install by a late job would
    // still be seen. Starting from generation 1, the three cases end at 1, 2 and 3.
    EXPECT_TRUE(app->threads.wait_idle(30s));
    // Nothing of the stalled file went in; a newer job's tree did.
    EXPECT_EQ(app->tree_generation, generation + (c.replaced ? 1 : 0));
    EXPECT_EQ(app->tree_read_only, c.read_only_after);
    EXPECT_EQ(whole_view().find("stalled"), std::string::npos);
  }
}

TEST_F(SavedScansLinux, ExportPermissionsFollowTheUmask) {
  const std::uint64_t scan_id = scan()["scanId"];
  const mode_t saved = ::umask(022);
  struct Case {
    mode_t umask, mode;
  };
  // The expected mode is 0666 with the umask's bits cleared: 0666 under 022 gives 0644, and under
  // 077 gives 0600.
  for (const Case c : {Case{077, 0600}, Case{022, 0644}, Case{002, 0664}, Case{0, 0666}}) {
    // Each case needs a name of its own, because an export refuses a target that exists. The
    // number is written in decimal, so 077 gives scan-63.json.
    const std::string file = out / ("scan-" + std::to_string(c.umask) + ".json");
    ::umask(c.umask);
    const Reply r = export_to(file, scan_id);
    ::umask(022);
    ASSERT_TRUE(r.ok) << r.text;
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    // The mask drops the file type bits of st_mode but keeps setuid, setgid and sticky, so one of
    // those being set would fail too.
    EXPECT_EQ(st.st_mode & 07777, c.mode) << std::oct << c.umask;
  }
  ::umask(saved);
}

// All three names are taken, though a check that follows links would report dangling.json as
// absent. Writing through that link would create planted.json, and writing through link.json would
// overwrite theirs.json, so both are looked at afterwards.
TEST_F(SavedScansLinux, ExportLeavesWhatIsAtTheTargetAlone) {
  const std::uint64_t scan_id = scan()["scanId"];
  const std::string fifo = out / "pipe.json";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // A link to where no file is yet, and a link to a file of someone else's.
  ASSERT_EQ(::symlink((out / "planted.json").c_str(), (out / "dangling.json").c_str()), 0);
  write_file(out / "theirs.json", "theirs");
  ASSERT_EQ(::symlink((out / "theirs.json").c_str(), (out / "link.json").c_str()), 0);
  for (const char* name : {"pipe.json", "dangling.json", "link.json"}) {
    // Opening a FIFO for writing blocks until a reader appears, hence the separate thread and the
    // time limit.
    auto pending = std::async(std::launch::async, [&] { return export_to(out / name, scan_id); });
    ASSERT_EQ(pending.wait_for(20s), std::future_status::ready) << name;
    const Reply r = pending.get();
    EXPECT_FALSE(r.ok) << name;
    EXPECT_EQ(r.text, "bestaat al") << name;
  }
  EXPECT_FALSE(exists(out / "planted.json"));
  EXPECT_EQ(read_file(out / "theirs.json"), "theirs");
  struct stat st {};
  // lstat looks at the entry itself, so a FIFO replaced by a regular file would show.
  ASSERT_EQ(::lstat(fifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  std::size_t entries = 0;
  // rfind with position 0 matches only at the start of the name, so this counts the entries
  // beginning with .tallyroot.
  for (const auto& e : fs::directory_iterator(out.path())) entries += e.path().filename().string().rfind(".tallyroot", 0) == 0;
  EXPECT_EQ(entries, 0u);
}

// Assertions made in the child would not reach the parent's results, so a failure is a line on
// stderr and exit code 1. _Exit runs no destructors.
[[noreturn]] void fail(const std::string& why) {
  std::fprintf(stderr, "%s\n", why.c_str());
  std::_Exit(1);
}

// Runs in a process of its own (a death-test child), in a private mount
// namespace where the export goes to a small tmpfs that is full.
[[noreturn]] void export_onto_a_full_disk() {
  const std::string root = private_tmpfs("size=64k", fail);
  {
    // The scanned folder is kept apart from the small tmpfs, so filling that leaves the scan
    // alone. The enclosing block ends before the unmount because _Exit would not destroy these
    // objects.
    TempDir tree;
    write_file(tree / "a.txt", "some bytes");
    auto app = std::make_shared<AppState>();
    auto sink = std::make_shared<RecordingSink>();
    Commands commands(app, sink, {});
    if (commands.call("start_scan", "{\"path\":" + quote(tree.path()) + "}").text != "null") fail("start_scan refused");
    if (!sink->wait_closing() || !app->threads.wait_idle(30s)) fail("the scan did not end");
    // Written before the filler, while there is still room.
    write_file(root + "/mine.json", "mine");
    const int fd = ::open((root + "/filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    const std::string block(4096, 'x');
    // Whole blocks go in until a write fails, then single bytes take up whatever a block no longer
    // fitted in.
    while (::write(fd, block.data(), block.size()) > 0) {
    }
    while (::write(fd, "x", 1) > 0) {
    }
    ::close(fd);
    const Reply r = commands.call("export_scan", "{\"path\":" + quote(root + "/scan.json") + ",\"scanId\":1}");
    if (r.ok || r.text != "schijf vol") fail("the export answered " + r.text);
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(root)) names.push_back(e.path().filename());
    // Directory order is unspecified, so the names are sorted before the comparison. Exactly two
    // may remain: neither scan.json nor a partial file under another name.
    std::sort(names.begin(), names.end());
    if (names != std::vector<std::string>{"filler", "mine.json"}) fail("left behind: " + json(names).dump());
    if (read_file(root + "/mine.json") != "mine") fail("the file beside it changed");
  }
  ::umount2(root.c_str(), MNT_DETACH);
  ::rmdir(root.c_str());
  std::_Exit(0);
}

TEST(SavedScansFullDisk, AnExportThatDoesNotFitLeavesNothingBehind) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting needs root";
  // Tries in a throwaway process whether a private mount namespace can be made, so that a machine
  // that forbids it skips the test instead of failing it.
  if (std::system("unshare --mount --propagation private true >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "no private mount namespace here";
  // This style starts the test binary anew for the child, which avoids forking a process whose
  // other threads may hold locks.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(export_onto_a_full_disk(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace tallyroot
