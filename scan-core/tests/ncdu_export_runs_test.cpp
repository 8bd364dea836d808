// The export made in runs of ids: the same text whatever the runs' size.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "ncdu_support.hpp"
#include "removal.hpp"
#include "tree_fixture.hpp"

namespace tallyroot::testing {
namespace {

std::string text_in_runs(const Tree& t, std::uint32_t run_nodes) {
  std::string out;
  export_ncdu(
      t, {"test", 1700000000},
      [&](std::string_view piece) {
        out += piece;
        return true;
      },
      run_nodes);
  return out;
}

// A deep chain, wide folders, names that need escapes or are not UTF-8, and
// nodes removed from the middle, so that runs begin and end inside open
// folders, inside removed subtrees and right after them.
Tree varied_tree() {
  D root{"/r"};
  root.files = {{"top.txt", 5, false, 10}, {"q\"uote\\back\nline\x01", 6, false, -3}, {"raw\xff\xfe", 7, false, 12}};
  D* at = &root;
  for (int level = 0; level < 40; ++level) {
    at->dirs.push_back(D{"level" + std::to_string(level)});
    at = &at->dirs.back();
    at->files = {{"f" + std::to_string(level), static_cast<std::uint64_t>(level + 1), false, level}};
  }
  for (int w = 0; w < 4; ++w) {
    D wide{"wide" + std::to_string(w)};
    for (int i = 0; i < 30; ++i) wide.files.push_back({"w" + std::to_string(i), static_cast<std::uint64_t>(i), false, i});
    wide.dirs.push_back(D{"inner", {{"deep.bin", 99}}});
    root.dirs.push_back(std::move(wide));
  }
  root.dirs.push_back(D{"last", {{"z", 1}}});
  return make_tree(root);
}

NodeId child_named(const Tree& t, NodeId parent, std::string_view name) {
  for (NodeId c : t.children(parent))
    if (t.name(c) == name) return c;
  return kNoNode;
}

}  // namespace

TEST(NcduExportRuns, TheTextDoesNotDependOnTheRuns) {
  Tree t = varied_tree();
  const NodeId wide1 = child_named(t, 0, "wide1");
  const NodeId wide2 = child_named(t, 0, "wide2");
  ASSERT_NE(wide1, kNoNode);
  ASSERT_NE(wide2, kNoNode);
  // Left-out entries beside the scanned folder, a kept folder, one below a
  // removed folder (which goes with it) and the last folder.
  auto excluded = std::make_shared<ExcludedEntries>();
  const NodeId inner2 = child_named(t, wide2, "inner");
  const NodeId inner1 = child_named(t, wide1, "inner");
  const NodeId last = child_named(t, 0, "last");
  for (NodeId parent : {NodeId{0}, inner1, wide2, inner2, last}) {
    excluded->entries.push_back({parent, "skipped\"" + std::to_string(parent), false, 4, 4096, 7});
    excluded->entries.push_back({parent, "dir" + std::to_string(parent), true, 0, 0, 8});
  }
  std::sort(excluded->entries.begin(), excluded->entries.end(),
            [](const ExcludedEntry& a, const ExcludedEntry& b) { return a.parent < b.parent; });
  t.excluded = excluded;
  remove_node(t, wide1);                                   // a whole subtree of 32 ids
  remove_node(t, child_named(t, wide2, "w7"));             // one file
  remove_node(t, child_named(t, 0, "q\"uote\\back\nline\x01"));

  const std::string whole = text_in_runs(t, 1u << 30);  // one run
  ASSERT_FALSE(whole.empty());
  EXPECT_EQ(whole.find("wide1"), std::string::npos);
  std::size_t w7 = 0;  // in wide0 and wide3 only
  for (std::size_t at = whole.find("\"w7\""); at != std::string::npos; at = whole.find("\"w7\"", at + 1)) ++w7;
  EXPECT_EQ(w7, 2u);
  EXPECT_EQ(whole.find("skipped\\\"" + std::to_string(inner1)), std::string::npos);
  EXPECT_NE(whole.find("skipped\\\"" + std::to_string(inner2)), std::string::npos);
  EXPECT_NE(whole.find("\"raw\xff\xfe\""), std::string::npos);
  for (std::uint32_t run : {0u, 1u, 2u, 3u, 5u, 31u, 32u, 33u, 64u}) EXPECT_EQ(text_in_runs(t, run), whole) << run;

  ImportOutcome back = import_ncdu_text(whole);
  ASSERT_TRUE(back.tree) << back.error;
  EXPECT_EQ(back.tree->node(0).size, t.node(0).size);
  EXPECT_EQ(text_in_runs(*back.tree, 3), export_text(*back.tree));
}

TEST(NcduExportRuns, ASinkThatRefusesEndsTheExport) {
  const Tree t = varied_tree();
  for (int refuse_at : {1, 2, 5}) {
    int calls = 0;
    const bool ok = export_ncdu(
        t, {"test", 0}, [&](std::string_view) { return ++calls < refuse_at; }, 4);
    EXPECT_FALSE(ok) << refuse_at;
    EXPECT_EQ(calls, refuse_at);
  }
}

}  // namespace tallyroot::testing
