// Splicing a rescan of one folder into a tree: the result must be the tree a
// scan of the whole folder gives, figure for figure.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <map>
#include <tuple>

#include "filter.hpp"
#include "largest_index.hpp"
#include "queries.hpp"
#include "refresh.hpp"
#include "removal.hpp"
#include "scan_fixture.hpp"

using namespace tallyroot;
using namespace tallyroot::testing;
namespace fs = std::filesystem;

namespace {

using Figures = std::tuple<std::uint64_t, std::uint64_t, CategoryTotals, std::int64_t, std::uint8_t, bool>;

// Every attached node by its path below the root: size, files, totals,
// newest time, category and whether it is a folder.
std::map<std::string, Figures> figures(const Tree& t) {
  std::map<std::string, Figures> out;
  std::vector<std::pair<NodeId, std::string>> stack{{0, ""}};
  while (!stack.empty()) {
    auto [id, path] = stack.back();
    stack.pop_back();
    out[path] = {t.node(id).size, t.files(id), t.totals(id), t.modified(id), t.node(id).category, t.node(id).is_folder()};
    for (NodeId c : t.children(id)) stack.push_back({c, path + "/" + std::string(t.name(c))});
  }
  return out;
}

std::string path_below(const Tree& t, NodeId id) {
  std::string p;
  for (NodeId at = id; at != 0; at = t.node(at).parent) p = "/" + std::string(t.name(at)) + p;
  return p;
}

// The largest-files index as (size, path), and a check that it is the index
// a build would make.
std::vector<std::pair<std::uint64_t, std::string>> largest(const Tree& t) {
  std::vector<std::pair<std::uint64_t, std::string>> out;
  for (NodeId id : t.files_by_size()) out.emplace_back(t.node(id).size, path_below(t, id));
  std::sort(out.begin(), out.end());
  return out;
}

void expect_well_formed(const Tree& t) {
  for (NodeId id = 1; id < t.size(); ++id) ASSERT_LT(t.node(id).parent, id);
  for (NodeId id = 0; id < t.size(); ++id) {
    for (NodeId c : t.children(id)) ASSERT_EQ(t.node(c).parent, id);
    const auto kids = t.children(id);
    ASSERT_TRUE(std::is_sorted(kids.begin(), kids.end(), [&](NodeId a, NodeId b) { return t.node(a).size > t.node(b).size; }));
  }
  const auto files = t.files_by_size();
  ASSERT_TRUE(std::is_sorted(files.begin(), files.end(), [&](NodeId a, NodeId b) {
    return t.node(a).size != t.node(b).size ? t.node(a).size > t.node(b).size : a > b;
  }));
}

NodeId find(const Tree& t, const std::string& path) {
  for (NodeId id = 0; id < t.size(); ++id)
    if (path_below(t, id) == path && !t.node(id).is_removed()) return id;
  return kNoNode;
}

Tree scan_apparent(const fs::path& p) {
  ScanState s;
  s.apparent = true;
  ScanOutcome out = scan(p, s);
  EXPECT_EQ(out.status, ScanStatus::finished);
  return std::move(*out.tree);
}

SplicedTree refresh(const Tree& t, const fs::path& root, const std::string& below) {
  const NodeId folder = below.empty() ? 0 : find(t, below);
  EXPECT_NE(folder, kNoNode);
  return splice_subtree(t, folder, scan_apparent(root.string() + below));
}

struct Change {
  const char* what;
  std::string folder;  // below the root; empty for the root
  std::function<void(const fs::path&)> apply;
};

void base_tree(const fs::path& r) {
  fs::create_directories(r / "keep");
  fs::create_directories(r / "target" / "sub" / "deep");
  fs::create_directories(r / "target" / "empty");
  fs::create_directories(r / "later" / "z");
  write_file(r / "keep" / "x.bin", 10);
  write_file(r / "target" / "a.txt", 100);
  write_file(r / "target" / "sub" / "b.mp4", 200);
  write_file(r / "target" / "sub" / "deep" / "c.zip", 30);
  write_file(r / "later" / "y.jpg", 7);
  write_file(r / "later" / "z" / "w.pdf", 9);
  write_file(r / "top.mp3", 5);
}

}  // namespace

TEST(Refresh, SplicedTreeEqualsAFreshScan) {
  const std::vector<Change> changes = {
      {"files and a folder added", "/target",
       [](const fs::path& r) {
         write_file(r / "target" / "new.iso", 5000);
         fs::create_directories(r / "target" / "more" / "er");
         write_file(r / "target" / "more" / "er" / "n1.txt", 1);
         write_file(r / "target" / "more" / "n2.mp4", 70000);
       }},
      {"a file grown", "/target", [](const fs::path& r) { write_file(r / "target" / "sub" / "b.mp4", 123456); }},
      {"files and a folder removed", "/target",
       [](const fs::path& r) {
         fs::remove(r / "target" / "a.txt");
         fs::remove_all(r / "target" / "sub");
       }},
      {"a file and a folder renamed", "/target",
       [](const fs::path& r) {
         fs::rename(r / "target" / "a.txt", r / "target" / "a-renamed.mkv");
         fs::rename(r / "target" / "sub", r / "target" / "sub2");
       }},
      {"everything below emptied", "/target", [](const fs::path& r) {
         for (const auto& e : fs::directory_iterator(r / "target")) fs::remove_all(e.path());
       }},
      {"a deeper folder", "/target/sub", [](const fs::path& r) { write_file(r / "target" / "sub" / "deep" / "c.zip", 1); }},
      {"the last folder", "/later/z", [](const fs::path& r) { write_file(r / "later" / "z" / "v.doc", 77); }},
      {"a leaf grows children", "/target/empty", [](const fs::path& r) { write_file(r / "target" / "empty" / "e.txt", 4); }},
      {"the root", "", [](const fs::path& r) { write_file(r / "keep" / "x2.bin", 11); }},
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.what);
    TempDir tmp;
    base_tree(tmp.path);
    const Tree before = scan_apparent(tmp.path);
    const std::uint64_t root_before = before.node(0).size;
    const NodeId later_before = find(before, "/later/y.jpg");
    const NodeId folder = change.folder.empty() ? 0 : find(before, change.folder);
    change.apply(tmp.path);
    const SplicedTree spliced = refresh(before, tmp.path, change.folder);
    const Tree fresh = scan_apparent(tmp.path);
    expect_well_formed(spliced.tree);
    EXPECT_EQ(figures(spliced.tree), figures(fresh));
    EXPECT_EQ(largest(spliced.tree), largest(fresh));
    EXPECT_EQ(spliced.tree.size(), fresh.size());
    // The folder keeps its id and name; a node after it is found at its moved id.
    EXPECT_EQ(spliced.splice.moved(folder), folder);
    EXPECT_EQ(path_below(spliced.tree, folder), change.folder);
    if (!change.folder.starts_with("/later") && !change.folder.empty()) {
      EXPECT_EQ(path_below(spliced.tree, spliced.splice.moved(later_before)), "/later/y.jpg");
    }
    // The old tree is untouched.
    EXPECT_EQ(find(before, "/later/y.jpg"), later_before);
    EXPECT_EQ(before.node(0).size, root_before);
  }
}

TEST(Refresh, IdsBelowTheFolderNameNothingAndTheRestMove) {
  Splice s{10, 20, 25};
  EXPECT_EQ(s.moved(0), 0u);
  EXPECT_EQ(s.moved(10), 10u);
  EXPECT_EQ(s.moved(11), kNoNode);
  EXPECT_EQ(s.moved(19), kNoNode);
  EXPECT_EQ(s.moved(20), 25u);
  EXPECT_EQ(s.moved(kNoNode), kNoNode);
  Splice shrink{10, 20, 12};
  EXPECT_EQ(shrink.moved(30), 22u);
}

// A file with one name inside the folder and one outside counts once, at its
// lowest attached name, whichever side that is and whichever side changes.
TEST(Refresh, FileNamedInsideAndOutsideCountsOnce) {
  for (const bool outside_first : {true, false}) {
    SCOPED_TRACE(outside_first ? "outside name first" : "inside name first");
    TempDir tmp;
    const fs::path& r = tmp.path;
    fs::create_directories(r / "a");
    fs::create_directories(r / "m" / "in");
    fs::create_directories(r / "z");
    write_file(r / "m" / "in" / "big.bin", 4096);
    fs::create_hard_link(r / "m" / "in" / "big.bin", r / (outside_first ? "a" : "z") / "other-name.bin");
    write_file(r / "m" / "plain.txt", 10);
    const Tree before = scan_apparent(r);
    write_file(r / "m" / "grown.txt", 300);
    const SplicedTree spliced = refresh(before, r, "/m");
    const Tree fresh = scan_apparent(r);
    EXPECT_EQ(figures(spliced.tree), figures(fresh));
    // The file once, the two others, and the five folders' own sizes.
    std::uint64_t folders = 0;
    for (const fs::path& f : {r, r / "a", r / "m", r / "m" / "in", r / "z"}) folders += own_size_of(f);
    EXPECT_EQ(spliced.tree.node(0).size, 4096u + 10 + 300 + folders);
    std::uint64_t carriers = 0;
    for (const LinkedName& l : spliced.tree.linked_names()) carriers += l.carries ? 1 : 0;
    EXPECT_EQ(carriers, 1u);
  }
}

// A node removed outside the folder before the rescan stays removed, and goes
// back to a tree whose figures are then a fresh scan's; an active filter's
// totals are those of the new tree.
TEST(Refresh, RemovedNodesOutsideAndTheFilterCarryOver) {
  TempDir tmp;
  base_tree(tmp.path);
  Tree before = scan_apparent(tmp.path);
  const NodeId gone = find(before, "/later/y.jpg");
  remove_node(before, gone);
  FilterSpec spec;
  spec.categories = 1u << static_cast<unsigned>(Category::media);
  before.set_filter(compute_filter(before, spec));
  write_file(tmp.path / "target" / "more.mkv", 999);
  SplicedTree spliced = refresh(before, tmp.path, "/target");
  Tree& t = spliced.tree;
  const NodeId moved = spliced.splice.moved(gone);
  ASSERT_TRUE(t.node(moved).is_removed());
  EXPECT_EQ(path_below(t, moved), "/later/y.jpg");
  ASSERT_NE(t.filter(), nullptr);
  EXPECT_EQ(t.filter()->folders[t.node(0).folder].size(), 200u + 999 + 5);  // b.mp4, more.mkv, top.mp3
  restore_node(t, moved);
  t.set_filter(nullptr);
  EXPECT_EQ(figures(t), figures(scan_apparent(tmp.path)));
}

// Many refreshes in a row keep the tree the size of the disk's.
TEST(Refresh, RepeatedRefreshesKeepTheTreeExact) {
  TempDir tmp;
  base_tree(tmp.path);
  Tree t = scan_apparent(tmp.path);
  for (int round = 0; round < 20; ++round) {
    if (round % 2 == 0)
      write_file(tmp.path / "target" / ("f" + std::to_string(round)), 10u * round);
    else
      fs::remove(tmp.path / "target" / ("f" + std::to_string(round - 1)));
    t = std::move(refresh(t, tmp.path, round % 3 == 0 ? "/target" : "/target").tree);
  }
  EXPECT_EQ(figures(t), figures(scan_apparent(tmp.path)));
  EXPECT_EQ(t.size(), scan_apparent(tmp.path).size());
}
