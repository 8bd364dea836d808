/*
 * Builds small trees in memory with make_tree and checks what the read-only queries answer about
 * them: slices for a view, pages of children, largest files, single records, trails, category
 * totals and paths. The expected numbers pin down the caps, the thresholds and the order among
 * equal sizes. Nodes are addressed by fixed ids: the root is 0, and a folder's files are numbered
 * before its subfolders. One test also removes a folder, to show which queries then go silent and
 * which still answer.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "queries.hpp"
#include "removal.hpp"
#include "tree_fixture.hpp"

using namespace tallyroot;
using namespace tallyroot::testing;

namespace {

D many_files(std::size_t n, std::uint64_t size) {
  D d{"/r"};
  for (std::size_t i = 0; i < n; ++i) d.files.push_back({"f" + std::to_string(i) + ".bin", size});
  return d;
}

// Counts the levels below a node along its longest branch; a node without children gives 0.
std::size_t depth_of(const ViewNode& v) {
  std::size_t best = 0;
  for (const auto& c : v.children) best = std::max(best, 1 + depth_of(c));
  return best;
}

}  // namespace

TEST(ViewSlice, DepthAndRatioCaps) {
  // A chain 12 levels deep.
  D root{"/r"};
  // Each dirs vector on the chain gets a single element, so no later push_back can reallocate it
  // and leave this pointer dangling.
  D* at = &root;
  for (int i = 0; i < 12; ++i) {
    at->dirs.push_back({"d" + std::to_string(i), {{"f", 10}}});
    at = &at->dirs.back();
  }
  Tree t = make_tree(root);
  // The root holds 120 bytes, so 0.01 gives a threshold of 1 and no 10-byte file is dropped: only
  // the depth limit cuts the chain, and a request for 20 levels is held to 8.
  EXPECT_EQ(depth_of(*view_slice(t, 0, 20, 0.01)), 8u);
  EXPECT_EQ(depth_of(*view_slice(t, 0, 3, 0.01)), 3u);

  // At depth 0 the children are not summed into the rest block either; only has_children tells
  // that there are some.
  const auto alone = *view_slice(t, 0, 0, 0.01);
  EXPECT_TRUE(alone.children.empty());
  EXPECT_EQ(alone.rest_size, 0u);
  EXPECT_EQ(alone.rest_count, 0u);
  EXPECT_TRUE(alone.item.has_children);
}

TEST(ViewSlice, ThresholdRestBlockAndChildCap) {
  {  // 100 bytes: 100 x 0.0005 truncates to 0, every non-empty child is in.
    D d{"/r", {{"a", 99}, {"b", 1}, {"z", 0}}};
    for (double ratio : {0.0, -1.0, std::nan(""), 0.0001}) {
      auto v = *view_slice(make_tree(d), 0, 1, ratio);
      EXPECT_EQ(v.children.size(), 2u) << ratio;
      EXPECT_EQ(v.rest_count, 1u);
      EXPECT_EQ(v.rest_size, 0u);
    }
    // Only the 99-byte file reaches 50, so the rest block counts two files with 1 + 0 bytes.
    auto v = *view_slice(make_tree(d), 0, 1, 0.5);  // threshold 50
    EXPECT_EQ(v.children.size(), 1u);
    EXPECT_EQ(v.rest_count, 2u);
    EXPECT_EQ(v.rest_size, 1u);
    auto huge = *view_slice(make_tree(d), 0, 1, 1e300);  // saturates, includes nothing
    EXPECT_TRUE(huge.children.empty());
    EXPECT_EQ(huge.rest_size, 100u);
  }
  {  // all children empty
    auto v = *view_slice(make_tree(many_files(5, 0)), 0, 1, 0.001);
    EXPECT_TRUE(v.children.empty());
    EXPECT_EQ(v.rest_count, 5u);
    EXPECT_EQ(v.rest_size, 0u);
  }
  {  // 401 equal children: 400 in, one in the rest block
    // The threshold is 4010 x 0.0005, cut to 2, which every 10-byte file passes, so it is the cap
    // that leaves one out.
    auto v = *view_slice(make_tree(many_files(401, 10)), 0, 1, 0.0005);
    EXPECT_EQ(v.children.size(), 400u);
    EXPECT_EQ(v.rest_count, 1u);
    EXPECT_EQ(v.rest_size, 10u);
  }
}

TEST(ChildrenPage, WindowAndCap) {
  Tree t = make_tree(many_files(2500, 1));
  EXPECT_EQ(children_page(t, 0, 0, 50).size(), 50u);
  EXPECT_EQ(children_page(t, 0, 0, 100000).size(), 2000u);
  EXPECT_EQ(children_page(t, 0, 2400, 2000).size(), 100u);
  EXPECT_TRUE(children_page(t, 0, 2500, 10).empty());
  // Offset plus limit would wrap around in 64 bits here, and the page must still come back empty.
  EXPECT_TRUE(children_page(t, 0, UINT64_MAX, UINT64_MAX).empty());
  EXPECT_EQ(children_page(t, 0, 10, 1)[0].id, t.children(0)[10]);
}

TEST(LargestFiles, CapHeapAndTies) {
  Tree t = make_tree(many_files(600, 5));
  EXPECT_TRUE(largest_files(t, 0, 0).empty());
  auto all = largest_files(t, 0, 1000);
  ASSERT_EQ(all.size(), 500u);
  // Among equal sizes the files with the higher ids keep their places.
  NodeId lowest = kNoNode;
  for (const Item& it : all) lowest = std::min(lowest, it.id);
  // The 600 files have ids 1 to 600, and the 500 kept are 101 to 600.
  EXPECT_EQ(lowest, 101u);

  Tree mixed = make_tree({"/r", {{"s", 1}, {"e", 0}}, {{"d", {{"big", 50}, {"mid", 20}}}}});
  auto top = largest_files(mixed, 0, 10);
  ASSERT_EQ(top.size(), 3u);
  EXPECT_EQ(top[0].name, "big");
  EXPECT_EQ(top[1].name, "mid");
  EXPECT_EQ(top[2].name, "s");
  // Id 4 is "big": the root is 0, then come s 1, e 2, d 3.
  EXPECT_EQ(largest_files(mixed, 4, 10).size(), 1u);  // a file is its own candidate

  EXPECT_TRUE(largest_files(make_tree(many_files(3, 0)), 0, 10).empty());
}

TEST(Queries, InvalidIdsAndRemovedNodes) {
  Tree t = make_tree({"/r", {{"a.mp4", 4}}, {{"d", {{"b.txt", 6}}}}});
  // The first id past the last node, the nearest one that must be refused.
  const NodeId bad = static_cast<NodeId>(t.size());
  for (NodeId id : {bad, kNoNode}) {
    EXPECT_FALSE(item_record(t, id));
    EXPECT_FALSE(view_slice(t, id, 3, 0.1));
    EXPECT_TRUE(children_page(t, id, 0, 10).empty());
    EXPECT_TRUE(crumb_trail(t, id).empty());
    EXPECT_TRUE(largest_files(t, id, 10).empty());
    EXPECT_EQ(category_totals(t, id), CategoryTotals{});
    EXPECT_FALSE(node_path(t, id));
  }
  const NodeId d = 2;
  remove_node(t, d);
  EXPECT_FALSE(item_record(t, d));
  EXPECT_FALSE(view_slice(t, d, 3, 0.1));
  EXPECT_TRUE(children_page(t, d, 0, 10).empty());
  EXPECT_TRUE(largest_files(t, d, 10).empty());
  EXPECT_EQ(category_totals(t, d), CategoryTotals{});
  // Trail and path still work for a removed folder and for the file in it, because removal leaves
  // the parent links in place.
  EXPECT_EQ(crumb_trail(t, d).size(), 2u);
  EXPECT_EQ(*node_path(t, 3), "/r" + joined("/d/b.txt"));
  // The removed folder's file is gone from the root's largest files.
  auto top = largest_files(t, 0, 10);
  ASSERT_EQ(top.size(), 1u);
  EXPECT_EQ(top[0].name, "a.mp4");
}

TEST(Queries, ItemsCrumbsTotals) {
  Tree t = make_tree({"/r", {{"a.mp4", 4, false, 17}}, {{"d", {{"b.txt", 6}}}}});
  auto a = *item_record(t, 1);
  EXPECT_EQ(a.name, "a.mp4");
  EXPECT_EQ(a.size, 4u);
  EXPECT_EQ(a.files, 1u);
  EXPECT_FALSE(a.is_dir);
  EXPECT_EQ(a.category, Category::media);
  EXPECT_EQ(a.modified, 17);
  EXPECT_FALSE(a.has_children);
  auto root = *item_record(t, 0);
  EXPECT_EQ(root.name, "/r");
  EXPECT_EQ(root.files, 2u);
  EXPECT_TRUE(root.is_dir);
  // A folder takes the category with the most bytes: 6 of documents against 4 of media.
  EXPECT_EQ(root.category, Category::documents);

  auto trail = crumb_trail(t, 3);
  ASSERT_EQ(trail.size(), 3u);
  EXPECT_EQ(trail[0].id, 0u);
  EXPECT_EQ(trail[2].name, "b.txt");
  EXPECT_EQ(crumb_trail(t, 0).size(), 1u);

  EXPECT_EQ(category_totals(t, 0), (CategoryTotals{4, 0, 6, 0, 0, 0}));
  EXPECT_EQ(category_totals(t, 1), (CategoryTotals{4, 0, 0, 0, 0, 0}));
}

TEST(NodePath, JoinsWithOneSlash) {
  struct Case {
    std::string root, want;
  };
#ifdef _WIN32
  const Case cases[] = {{"C:\\", "C:\\usr\\bin"}, {"D:\\Data", "D:\\Data\\usr\\bin"}, {"D:/Data/", "D:/Data/usr\\bin"},
                        {"C:", "C:usr\\bin"}, {"\\\\srv\\share", "\\\\srv\\share\\usr\\bin"}};
#else
  const Case cases[] = {{"/", "/usr/bin"}, {"/home/a", "/home/a/usr/bin"}, {"/home/a/", "/home/a/usr/bin"}};
#endif
  for (const Case& c : cases) {
    // Ids run down the single branch: usr is 1, bin is 2 and x is 3.
    Tree t = make_tree({c.root, {}, {{"usr", {}, {{"bin", {{"x", 1}}}}}}});
    EXPECT_EQ(*node_path(t, 2), c.want);
    // The root's path is its name as given, with a trailing separator kept.
    EXPECT_EQ(*node_path(t, 0), c.root);
  }
}
