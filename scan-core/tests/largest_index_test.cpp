#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "largest_index.hpp"
#include "queries.hpp"
#include "removal.hpp"
#include "scan_fixture.hpp"
#include "tree_fixture.hpp"

using namespace tallyroot;
using namespace tallyroot::testing;

namespace {

// A random folder tree: sizes from a narrow range so that ties are common,
// some files empty, folders of every width down to a few levels.
D random_dir(std::mt19937& rng, int depth, std::string name) {
  D d{std::move(name)};
  const int files = static_cast<int>(rng() % 12);
  for (int i = 0; i < files; ++i) d.files.push_back({"f" + std::to_string(i), rng() % 40});
  const int dirs = depth > 0 ? static_cast<int>(rng() % 5) : 0;
  for (int i = 0; i < dirs; ++i) d.dirs.push_back(random_dir(rng, depth - 1, "d" + std::to_string(i)));
  return d;
}

// The subtree's end from the parent links alone.
NodeId end_by_parents(const Tree& t, NodeId id) {
  NodeId end = id + 1;
  for (NodeId c = id + 1; c < t.size(); ++c) {
    NodeId at = c;
    while (at != kNoNode && at != id) at = t.node(at).parent;
    if (at == id) end = c + 1;
  }
  return end;
}

void expect_same_answers(const Tree& t, std::size_t cap) {
  for (NodeId id = 0; id < t.size(); ++id) {
    if (t.node(id).is_removed()) continue;
    const NodeId end = subtree_end(t, id);
    ASSERT_EQ(end, end_by_parents(t, id)) << "node " << id;
    ASSERT_EQ(largest_by_index(t, id, end, cap), largest_by_walk(t, id, cap)) << "node " << id << " cap " << cap;
  }
}

}  // namespace

TEST(LargestIndex, OrderedLargestFirstWithoutEmptyFiles) {
  Tree t = make_tree({"/r", {{"a", 5}, {"e", 0}, {"b", 9}}, {{"d", {{"c", 5}, {"z", 0}}}}});
  // Ids: r 0, a 1, e 2, b 3, d 4, c 5, z 6. Equal sizes: the higher id first.
  const auto files = t.files_by_size();
  EXPECT_EQ(std::vector<NodeId>(files.begin(), files.end()), (std::vector<NodeId>{3, 5, 1}));
  EXPECT_EQ(subtree_end(t, 0), 7u);
  EXPECT_EQ(subtree_end(t, 4), 7u);
  EXPECT_EQ(subtree_end(t, 1), 2u);
}

TEST(LargestIndex, MatchesTheWalkOnRandomTreesThroughRemovalAndRestore) {
  for (unsigned seed = 1; seed <= 12; ++seed) {
    std::mt19937 rng(seed);
    Tree t = make_tree(random_dir(rng, 5, "/r"));
    for (std::size_t cap : {1u, 7u, 500u}) expect_same_answers(t, cap);

    std::vector<NodeId> removed;
    for (int round = 0; round < 6; ++round) {
      // Remove a few nodes at random, folders and files, some below others.
      for (int k = 0; k < 4; ++k) {
        const NodeId id = 1 + static_cast<NodeId>(rng() % (t.size() - 1));
        if (t.node(id).is_removed() || below_removed(t, id)) continue;
        remove_node(t, id);
        removed.push_back(id);
      }
      expect_same_answers(t, 7);
      // Restore some, newest first, as an undo would.
      for (int k = 0; k < 2 && !removed.empty(); ++k) {
        restore_node(t, removed.back());
        removed.pop_back();
      }
      expect_same_answers(t, 500);
    }
  }
}

TEST(LargestIndex, BigSubtreesAnswerThroughTheArray) {
  // A folder past the walking limit, beside a file larger than all of it,
  // with its own largest file removed.
  D root{"/r", {{"huge", 1000000}}};
  D big{"big"};
  for (std::size_t i = 0; i < kLargestWalkNodes + 10; ++i) big.files.push_back({"f" + std::to_string(i), 1 + i % 997});
  big.files.push_back({"top", 5000});
  root.dirs.push_back(big);
  Tree t = make_tree(root);
  const NodeId folder = 2, top = static_cast<NodeId>(t.size() - 1);
  ASSERT_GT(subtree_end(t, folder) - folder, kLargestWalkNodes);
  remove_node(t, top);
  auto got = largest_files(t, folder, 500);
  ASSERT_EQ(got.size(), 500u);
  const auto want = largest_by_walk(t, folder, 500);
  for (std::size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i].id, want[i]);
  EXPECT_EQ(got[0].size, 997u);
  restore_node(t, top);
  EXPECT_EQ(largest_files(t, folder, 1)[0].id, top);
  EXPECT_EQ(largest_files(t, 0, 2)[1].id, top);
}

#ifndef _WIN32  // a Windows scan counts a linked file once per name
// The names of a linked file pass its size from one to another as they are
// moved and put back; the array's answer follows them.
TEST(LargestIndex, LinkedNamesAnswerByTheSizeTheyCarryNow) {
  TempDir dir;
  fs::create_directories(dir.path / "x");
  fs::create_directories(dir.path / "y");
  write_file(dir.path / "x" / "big", 900);
  fs::create_hard_link(dir.path / "x" / "big", dir.path / "y" / "big-too");
  fs::create_hard_link(dir.path / "x" / "big", dir.path / "y" / "big-three");
  for (int i = 0; i < 20; ++i) write_file(dir.path / "x" / ("f" + std::to_string(i)), 10 + i);
  ScanState state;
  ScanOutcome out = scan(dir.path, state);
  ASSERT_TRUE(out.tree);
  Tree& t = *out.tree;
  ASSERT_FALSE(t.linked_names().empty());
  const auto by_name = [&](const char* name) {
    for (NodeId id = 0; id < t.size(); ++id)
      if (t.name(id) == name) return id;
    return kNoNode;
  };
  for (const char* moved : {"big", "big-too"}) {
    for (std::size_t cap : {1u, 3u, 500u}) expect_same_answers(t, cap);
    remove_node(t, by_name(moved));
    expect_same_answers(t, 1);
    ASSERT_EQ(t.node(largest_by_index(t, 0, subtree_end(t, 0), 1)[0]).size, 900u);
  }
  restore_node(t, by_name("big-too"));
  restore_node(t, by_name("big"));
  for (std::size_t cap : {1u, 3u, 500u}) expect_same_answers(t, cap);
}
#endif
