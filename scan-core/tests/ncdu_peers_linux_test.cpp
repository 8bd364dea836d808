// Round trips through the real ncdu and gdu: each opens our export with our
// totals, and their exports read here with the totals they report. Skipped
// when a tool is missing.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <map>
#include <string>

#include "ncdu_support.hpp"
#include "scan_fixture.hpp"

namespace tallyroot::testing {
namespace {

bool have(const char* tool) { return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0; }

std::string run(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return out;
  char buf[65536];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;) out.append(buf, n);
  EXPECT_EQ(::pclose(pipe), 0) << command;
  return out;
}

std::string quoted(const fs::path& p) { return "'" + p.string() + "'"; }

// The total gdu reports for a saved scan: the first number of its summary.
std::uint64_t gdu_total(const fs::path& file, bool apparent) {
  const std::string out = run("gdu -f " + quoted(file) + " -n -p -s --no-prefix" + (apparent ? " -a" : "") + " 2>/dev/null");
  return std::strtoull(out.c_str(), nullptr, 10);
}

// What ncdu counts: every file and folder's own size, a file with several
// names once.
std::uint64_t stat_total(const fs::path& root, bool apparent) {
  std::map<std::pair<dev_t, ino_t>, bool> seen;
  std::uint64_t total = 0;
  auto add = [&](const fs::path& p) {
    struct stat st {};
    ASSERT_EQ(::lstat(p.c_str(), &st), 0);
    if (!S_ISDIR(st.st_mode) && st.st_nlink > 1 && !seen.try_emplace({st.st_dev, st.st_ino}, true).second) return;
    total += apparent ? static_cast<std::uint64_t>(st.st_size) : static_cast<std::uint64_t>(st.st_blocks) * 512;
  };
  add(root);
  for (const auto& e : fs::recursive_directory_iterator(root)) add(e.path());
  return total;
}

class NcduPeers : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir.path / "s" / "t");
    write_file(dir.path / "s" / "b.bin", 70000);
    write_file(dir.path / "a.txt", 3);
    fs::create_hard_link(dir.path / "a.txt", dir.path / "s" / "t" / "a2");
    write_file(dir.path / kRawName, 1);
    fs::resize_file((write_file(dir.path / "sparse", 0), dir.path / "sparse"), 1000000);
  }
  std::uint64_t folders() const { return 3; }

  TempDir dir;
  TempDir out;
  const std::string kRawName = "n\xffm";
};

TEST_F(NcduPeers, OurExportOpensInNcduAndGduWithOurTotals) {
  if (!have("ncdu") || !have("gdu")) GTEST_SKIP() << "ncdu or gdu is not installed";
  std::vector<Tree> trees = scan_both_measures(dir.path.string());  // disk usage, apparent size
  ASSERT_EQ(trees.size(), 2u);
  const std::uint64_t totals[2] = {trees[0].node(0).size, trees[1].node(0).size};
  std::uint64_t own[2] = {0, 0};  // the folders' own sizes in each measure
  for (int m = 0; m < 2; ++m)
    for (NodeId id = 0; id < trees[m].size(); ++id) own[m] += trees[m].own_size(id);
  // Either tree's export carries both measures.
  for (const Tree& tree : trees) {
    SCOPED_TRACE(tree.apparent());
    const fs::path file = out.path / (tree.apparent() ? "apparent.json" : "disk.json");
    std::ofstream(file, std::ios::binary) << export_text(tree);
    // ncdu reads it and writes it out again, the raw name as it was.
    const std::string again = run("ncdu -f " + quoted(file) + " -o - 2>/dev/null");
    EXPECT_NE(again.find("\"" + kRawName + "\""), std::string::npos) << again;
    for (const bool measure : {false, true}) {
      ImportOptions options;
      options.apparent = measure;
      ImportOutcome r = import_ncdu_text(again, options);
      ASSERT_TRUE(r.tree) << r.error;
      EXPECT_EQ(r.tree->node(0).size, totals[measure]);
      EXPECT_EQ(r.tree->files(0), trees[0].files(0));
      // gdu counts every folder as one block of its own, whatever the file says.
      EXPECT_EQ(gdu_total(file, measure), totals[measure] - own[measure] + 4096 * folders());
    }
  }
}

TEST_F(NcduPeers, TheirExportsReadWithTheTotalsTheyReport) {
  if (!have("ncdu") || !have("gdu")) GTEST_SKIP() << "ncdu or gdu is not installed";
  const fs::path ncdu_file = out.path / "ncdu.json", gdu_file = out.path / "gdu.json";
  run("ncdu -o " + quoted(ncdu_file) + " " + quoted(dir.path) + " 2>/dev/null");
  run("gdu -p -o " + quoted(gdu_file) + " " + quoted(dir.path) + " >/dev/null 2>&1");
  for (const bool apparent : {false, true}) {
    SCOPED_TRACE(apparent);
    ImportOptions options;
    options.apparent = apparent;
    ImportOutcome from_ncdu = import_ncdu_file(ncdu_file.string(), options);
    ASSERT_TRUE(from_ncdu.tree) << from_ncdu.error;
    EXPECT_EQ(from_ncdu.tree->node(0).size, stat_total(dir.path, apparent));
    EXPECT_EQ(from_ncdu.tree->files(0), 5u);
    EXPECT_EQ(from_ncdu.dirs, folders());
    EXPECT_EQ(describe(*from_ncdu.tree).find(dir.path.string() + "/" + kRawName + " F ") != std::string::npos, true)
        << describe(*from_ncdu.tree);

    ImportOutcome from_gdu = import_ncdu_file(gdu_file.string(), options);
    ASSERT_TRUE(from_gdu.tree) << from_gdu.error;
    EXPECT_EQ(from_gdu.tree->node(0).size, gdu_total(gdu_file, apparent));
    EXPECT_EQ(from_gdu.tree->files(0), 5u);
  }
}

TEST_F(NcduPeers, NcdusSavedScanOpensWithTheLiveScansTotal) {
  if (!have("ncdu")) GTEST_SKIP() << "ncdu is not installed";
  // ncdu writes links as entries of their own, which the scan folds into
  // their folders' own sizes: the totals agree all the same.
  fs::create_directories(dir.path / "empty" / "nested");
  fs::create_symlink("a.txt", dir.path / "to_a");
  fs::create_symlink(std::string(300, 'L'), dir.path / "s" / "long_target");
  fs::create_symlink("nowhere", dir.path / "s" / "t" / "dangling");
  const fs::path saved = out.path / "ncdu.json";
  run("ncdu -x -o " + quoted(saved) + " " + quoted(dir.path) + " 2>/dev/null");
  std::vector<Tree> live = scan_both_measures(dir.path.string());
  ASSERT_EQ(live.size(), 2u);
  for (const bool apparent : {false, true}) {
    SCOPED_TRACE(apparent);
    ImportOptions options;
    options.apparent = apparent;
    ImportOutcome read = import_ncdu_file(saved.string(), options);
    ASSERT_TRUE(read.tree) << read.error;
    EXPECT_EQ(read.tree->node(0).size, live[apparent].node(0).size);
    EXPECT_EQ(live[apparent].node(0).size, stat_total(dir.path, apparent));
    // Our export of the live scan reads back with the same total.
    ImportOutcome back = import_ncdu_text(export_text(live[apparent]), options);
    ASSERT_TRUE(back.tree) << back.error;
    EXPECT_EQ(back.tree->node(0).size, live[apparent].node(0).size);
  }
}

TEST_F(NcduPeers, DeniedFoldersAndFolderSizesSurviveNcdu) {
  if (!have("ncdu")) GTEST_SKIP() << "ncdu is not installed";
  // A tree as read from a file, since a scan as root is never denied.
  const std::string saved =
      "[1,2,{},\n[{\"name\":\"/data\",\"asize\":4096,\"dsize\":4096},\n"
      "[{\"name\":\"locked\",\"asize\":4096,\"dsize\":4096,\"read_error\":true}],\n"
      "{\"name\":\"f\",\"asize\":100,\"dsize\":4096}]]\n";
  ImportOutcome read = import_ncdu_text(saved);
  ASSERT_TRUE(read.tree) << read.error;
  const fs::path file = out.path / "denied.json";
  std::ofstream(file, std::ios::binary) << export_text(*read.tree);
  const std::string again = run("ncdu -f " + quoted(file) + " -o - 2>/dev/null");
  ImportOutcome back = import_ncdu_text(again);
  ASSERT_TRUE(back.tree) << back.error << again;
  EXPECT_EQ(back.denied, 1u) << again;
  EXPECT_EQ(back.tree->node(0).size, 3 * 4096u);
  EXPECT_EQ(back.tree->node(0).size, read.tree->node(0).size);
}

}  // namespace
}  // namespace tallyroot::testing
