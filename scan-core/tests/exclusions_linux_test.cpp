// Scans with exclusion rules on real folders: what is left out, what it
// counts, that nothing below an excluded folder is opened, cache tags, pattern
// files, and the round trip through ncdu's format.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "exclusions.hpp"
#include "ncdu_support.hpp"
#include "scan_fixture.hpp"

using namespace tallyroot;
using namespace tallyroot::testing;

namespace {

// When started with TALLYROOT_CHILD_EXCLUDED_SCAN (a folder) and
// TALLYROOT_CHILD_EXCLUDE (a pattern) set, this binary scans that folder
// leaving the pattern out, prints "dirs denied excluded" and exits: the parent
// runs it as another user.
const bool g_excluded_child = [] {
  const char* path = std::getenv("TALLYROOT_CHILD_EXCLUDED_SCAN");
  const char* pattern = std::getenv("TALLYROOT_CHILD_EXCLUDE");
  if (!path || !pattern) return false;
  ScanState state;
  std::string error;
  state.exclusions = std::make_shared<const Exclusions>(*Exclusions::make({{pattern}, false}, error));
  ScanOutcome out = scan_path(path, state);
  if (out.status != ScanStatus::finished || !out.tree->excluded) std::_Exit(3);
  std::printf("%llu %llu %llu\n", (unsigned long long)state.dirs.load(), (unsigned long long)state.denied.load(),
              (unsigned long long)out.tree->excluded->count);
  std::fflush(stdout);
  std::_Exit(0);
}();

ScanOutcome scan_excluding(const fs::path& root, ScanState& state, ExclusionRules rules) {
  std::string error;
  auto made = Exclusions::make(std::move(rules), error);
  EXPECT_TRUE(made) << error;
  state.exclusions = std::make_shared<const Exclusions>(std::move(*made));
  return scan(root, state);
}

// name of each left-out entry (its folder's name first) to its size.
std::map<std::string, std::uint64_t> left_out(const Tree& tree) {
  std::map<std::string, std::uint64_t> out;
  for (const ExcludedEntry& e : tree.excluded->entries)
    out[(e.parent == 0 ? std::string("root") : std::string(tree.name(e.parent))) + "|" + e.name + (e.folder ? "/" : "")] =
        e.size;
  return out;
}

void write_text(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

TEST(ExcludedScan, LeavesOutNamesAndPathsAndCountsThemAsListed) {
  TempDir tmp;
  const fs::path root = tmp.path / "root";
  fs::create_directories(root / "src" / "build");
  fs::create_directories(root / "node_modules" / "pkg" / "deep");
  fs::create_directories(root / "keep" / "build");
  write_file(root / "a.iso", 1000);
  write_file(root / "a.txt", 10);
  write_file(root / "src" / "b.iso", 300);
  write_file(root / "src" / "build" / "x.o", 7);
  write_file(root / "keep" / "build" / "y.o", 5);
  write_file(root / "node_modules" / "pkg" / "deep" / "big.bin", 5000);
  ::link((root / "a.txt").c_str(), (root / "src" / "hard.iso").c_str());
  fs::create_symlink("a.txt", root / "link.iso");
  fs::create_symlink("a.txt", root / "kept-link");

  ScanState state;
  ScanOutcome out = scan_excluding(root, state, {{"*.iso", "node_modules", "src/build"}, false});
  ASSERT_EQ(out.status, ScanStatus::finished);
  const Tree& tree = *out.tree;
  // Kept: a.txt (10) and keep/build/y.o (5), the folders' own sizes and the
  // kept link's; the hard link's other name and the matching link are left out.
  std::uint64_t own = 0;
  for (const char* p : {"", "src", "keep", "keep/build", "kept-link"}) own += own_size_of(root / p);
  EXPECT_EQ(tree.node(0).size, 15u + own);
  EXPECT_EQ(tree.files(0), 2u);
  EXPECT_EQ(state.files.load(), 2u);
  EXPECT_EQ(state.dirs.load(), 4u);  // root, src, keep, keep/build: nothing below node_modules
  ASSERT_TRUE(tree.excluded);
  const std::uint64_t link = own_size_of(root / "link.iso");
  EXPECT_EQ(tree.excluded->count, 6u);
  EXPECT_EQ(tree.excluded->bytes, 1000u + 300u + 10u + link);
  EXPECT_EQ(tree.excluded->patterns, (std::vector<std::string>{"*.iso", "node_modules", "src/build"}));
  const std::map<std::string, std::uint64_t> expected = {
      {"root|a.iso", 1000}, {"root|link.iso", link}, {"root|node_modules/", 0},
      {"src|b.iso", 300},   {"src|hard.iso", 10},    {"src|build/", 0}};
  EXPECT_EQ(left_out(tree), expected);
}

// Deep enough for the walk of deep subtrees: every left-out entry still finds
// its own folder, and a path glob matches at its own depth only.
TEST(ExcludedScan, DeepTreesKeepEachEntryBelowItsOwnFolder) {
  TempDir tmp;
  const fs::path root = tmp.path / "root";
  constexpr int kLevels = 600;
  fs::path at = root;
  for (int level = 0; level <= kLevels; ++level) {
    fs::create_directories(at);
    write_file(at / "x.iso", static_cast<std::size_t>(level + 1));
    write_file(at / "k.txt", 1);
    at /= "d";
  }
  ScanState state;
  ScanOutcome out = scan_excluding(root, state, {{"*.iso", "d/d/k.txt"}, false});
  ASSERT_EQ(out.status, ScanStatus::finished);
  const Tree& tree = *out.tree;
  EXPECT_EQ(tree.files(0), static_cast<std::uint64_t>(kLevels));  // every k.txt but the one two levels down
  ASSERT_TRUE(tree.excluded);
  EXPECT_EQ(tree.excluded->count, static_cast<std::uint64_t>(kLevels + 2));
  // Each x.iso lies in the folder its size names the level of.
  std::map<NodeId, int> depth{{0, 0}};
  for (NodeId id = 1; id < tree.size(); ++id)
    if (tree.node(id).is_folder()) depth[id] = depth.at(tree.node(id).parent) + 1;
  int isos = 0;
  for (const ExcludedEntry& e : tree.excluded->entries) {
    SCOPED_TRACE(e.name);
    ASSERT_TRUE(depth.count(e.parent));
    if (e.name == "x.iso") {
      EXPECT_EQ(e.size, static_cast<std::uint64_t>(depth[e.parent] + 1));
      ++isos;
    } else {
      EXPECT_EQ(e.name, "k.txt");
      EXPECT_EQ(depth[e.parent], 2);
    }
  }
  EXPECT_EQ(isos, kLevels + 1);
}

TEST(ExcludedScan, NothingBelowAnExcludedFolderIsOpened) {
  TempDir tmp;
  const fs::path root = tmp.path / "root";
  fs::create_directories(root / "skip" / "locked" / "inner");
  fs::create_directories(root / "open");
  write_file(root / "skip" / "locked" / "inner" / "f", 10);
  ::chmod(tmp.path.c_str(), 0755);
  ::chmod(root.c_str(), 0755);
  ::chmod((root / "skip").c_str(), 0755);
  ::chmod((root / "open").c_str(), 0755);
  ::chmod((root / "skip" / "locked").c_str(), 0);
  std::uint64_t dirs = 0, denied = 0, excluded = 0;
  if (::geteuid() == 0) {
    // Root opens everything: scan as nobody to make the lock real.
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    const std::string cmd = "TALLYROOT_CHILD_EXCLUDED_SCAN='" + root.string() +
                            "' TALLYROOT_CHILD_EXCLUDE=skip setpriv --reuid=65534 --regid=65534 --clear-groups '" +
                            self + "' 2>/dev/null";
    FILE* pipe = ::popen(cmd.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    unsigned long long v[3] = {};
    const int got = std::fscanf(pipe, "%llu %llu %llu", &v[0], &v[1], &v[2]);
    ASSERT_EQ(::pclose(pipe), 0) << "could not scan as an unprivileged user";
    ASSERT_EQ(got, 3);
    dirs = v[0], denied = v[1], excluded = v[2];
  } else {
    ScanState state;
    ScanOutcome out = scan_excluding(root, state, {{"skip"}, false});
    ASSERT_EQ(out.status, ScanStatus::finished);
    dirs = state.dirs, denied = state.denied, excluded = out.tree->excluded->count;
  }
  ::chmod((root / "skip" / "locked").c_str(), 0755);
  EXPECT_EQ(denied, 0u);
  EXPECT_EQ(dirs, 2u);  // root and open
  EXPECT_EQ(excluded, 1u);
}

TEST(ExcludedScan, OnlyAValidCacheTagLeavesAFolderOut) {
  TempDir tmp;
  const fs::path root = tmp.path / "root";
  const std::string signature(kCacheTagSignature);
  struct Case {
    const char* folder;
    std::string tag;  // empty: a link to a valid tag instead
    bool excluded;
  };
  const Case cases[] = {
      {"valid", signature + "\n# a cache\n", true},
      {"bare", signature, true},
      {"short", signature.substr(0, 42), false},
      {"lower", "signature: 8a477f597d28d172789f06886806bc55", false},
      {"spaced", " " + signature, false},
      {"linked", "", false},
  };
  for (const Case& c : cases) {
    fs::create_directories(root / c.folder / "sub");
    write_file(root / c.folder / "sub" / "data", 100);
    if (!c.tag.empty()) write_text(root / c.folder / "CACHEDIR.TAG", c.tag);
  }
  fs::create_symlink(root / "valid" / "CACHEDIR.TAG", root / "linked" / "CACHEDIR.TAG");
  fs::create_directories(root / "dir-tag" / "CACHEDIR.TAG");  // a folder by that name is no tag
  ASSERT_EQ(::mkfifo((root / "fifo-tag").c_str(), 0600), 0);
  fs::create_directories(root / "fifo" );
  fs::rename(root / "fifo-tag", root / "fifo" / "CACHEDIR.TAG");  // opened without waiting on a writer

  ScanState state;
  ScanOutcome out = scan_excluding(root, state, {{}, true});
  ASSERT_EQ(out.status, ScanStatus::finished);
  std::map<std::string, std::uint64_t> expected;
  for (const Case& c : cases)
    if (c.excluded) expected["root|" + std::string(c.folder) + "/"] = 0;
  EXPECT_EQ(left_out(*out.tree), expected);
  EXPECT_TRUE(out.tree->excluded->caches);
  // Not entered: the two tagged folders. Counted: the tag and sub/data of
  // short, lower and spaced, linked's sub/data, and the FIFO.
  EXPECT_EQ(out.tree->files(0), 3u * 2u + 1u + 1u);
  EXPECT_EQ(state.dirs.load(), 1u + 4u * 2u + 2u + 1u);  // root; four kept folders with sub; dir-tag with its folder; fifo
}

TEST(ExcludedScan, APatternFileThatCannotBeReadIsAnError) {
  TempDir tmp;
  write_text(tmp.path / "rules", "# comment\n*.o\n\nbuild/*\n");
  std::vector<std::string> patterns;
  std::string error;
  ASSERT_TRUE(read_pattern_file((tmp.path / "rules").string(), patterns, error)) << error;
  EXPECT_EQ(patterns, (std::vector<std::string>{"*.o", "build/*"}));

  const std::string missing = (tmp.path / "missing").string();
  EXPECT_FALSE(read_pattern_file(missing, patterns, error));
  EXPECT_EQ(error, "cannot read the exclude file " + missing + ": No such file or directory");
  EXPECT_FALSE(read_pattern_file(tmp.path.string(), patterns, error));
  EXPECT_EQ(error, "cannot read the exclude file " + tmp.path.string() + ": not a regular file");
  ASSERT_EQ(::mkfifo((tmp.path / "fifo").c_str(), 0600), 0);
  EXPECT_FALSE(read_pattern_file((tmp.path / "fifo").string(), patterns, error));  // and does not wait
  EXPECT_FALSE(read_pattern_file("/dev/null", patterns, error));                  // nor opens a device
  EXPECT_EQ(error, "cannot read the exclude file /dev/null: not a regular file");
  EXPECT_EQ(patterns.size(), 2u);
  // A link to a pattern file is followed, as a shell would.
  fs::create_symlink(tmp.path / "rules", tmp.path / "linked");
  ASSERT_TRUE(read_pattern_file((tmp.path / "linked").string(), patterns, error)) << error;
  EXPECT_EQ(patterns.size(), 4u);
}

TEST(ExcludedScan, TheExportMarksLeftOutEntriesAndTheImportCountsThemApart) {
  TempDir tmp;
  const fs::path root = tmp.path / "root";
  fs::create_directories(root / "sub" / "cache");
  write_file(root / "keep.txt", 40);
  write_file(root / "sub" / "movie.iso", 700);
  write_file(root / "sub" / "cache" / "inside", 9);
  ScanState state;
  ScanOutcome out = scan_excluding(root, state, {{"*.iso", "cache"}, false});
  ASSERT_EQ(out.status, ScanStatus::finished);
  const std::string text = export_text(*out.tree);
  EXPECT_NE(text.find("{\"name\":\"movie.iso\",\"asize\":700,"), std::string::npos) << text;
  EXPECT_NE(text.find("\"excluded\":\"pattern\"}"), std::string::npos) << text;
  EXPECT_EQ(text.find("inside"), std::string::npos) << text;

  ImportOptions apparent;
  apparent.apparent = true;
  const ImportOutcome back = import_ncdu_text(text, apparent);
  ASSERT_TRUE(back.tree) << back.error;
  EXPECT_EQ(describe(*back.tree), describe(*out.tree));  // not in any size
  EXPECT_EQ(back.tree->node(0).size, 40u + own_size_of(root) + own_size_of(root / "sub"));
  EXPECT_EQ(back.excluded, 2u);
  EXPECT_EQ(back.excluded_bytes, 700u);
  ASSERT_TRUE(back.tree->excluded);
  EXPECT_EQ(back.tree->excluded->count, 2u);
  EXPECT_EQ(back.tree->excluded->bytes, 700u);

  // What ncdu itself writes: no sizes at all on a left-out entry.
  const ImportOutcome from_ncdu = import_ncdu_text(
      "[1,2,{\"progname\":\"ncdu\"},[{\"name\":\"/r\"},{\"name\":\"a\",\"asize\":5},{\"name\":\"x\",\"excluded\":\"pattern\"},"
      "{\"name\":\"y\",\"excluded\":\"otherfs\"}]]");
  ASSERT_TRUE(from_ncdu.tree) << from_ncdu.error;
  EXPECT_EQ(from_ncdu.excluded, 2u);
  EXPECT_EQ(from_ncdu.tree->files(0), 1u);
}

}  // namespace
