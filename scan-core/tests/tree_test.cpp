/*
 * Checks the tree that build_tree makes from small hand-written records, and how queries and
 * removal act on it. Most tests write a folder as name, files, subfolders and denied flag, and a
 * file as name, size and cloud flag, then pass it through make_tree. The literal node ids rest on
 * pre-order numbering: a folder, then its files, then each subfolder with its whole subtree.
 * Adding an entry to a record therefore shifts the ids of what follows it, and the expectations
 * must move with them.
 */
#include <gtest/gtest.h>

#include "queries.hpp"
#include "removal.hpp"
#include "tree_fixture.hpp"

using namespace tallyroot;
using namespace tallyroot::testing;

namespace {
std::vector<std::string> names_in_order(const Tree& t) {
  std::vector<std::string> out;
  for (NodeId i = 0; i < t.size(); ++i) out.emplace_back(t.name(i));
  return out;
}
// Keeps the tree's own child order, so comparing the list checks the sort as well as the
// membership.
std::vector<std::string> child_names(const Tree& t, NodeId id) {
  std::vector<std::string> out;
  for (NodeId c : t.children(id)) out.emplace_back(t.name(c));
  return out;
}
}  // namespace

TEST(BuildTree, IdsArePreOrderFilesBeforeSubfolders) {
  Tree t = make_tree({"/root", {{"a", 3}, {"b", 2}}, {{"X", {{"x1", 4}}}, {"Y"}}});
  EXPECT_EQ(names_in_order(t), (std::vector<std::string>{"/root", "a", "b", "X", "x1", "Y"}));
  EXPECT_EQ(t.node(0).parent, kNoNode);
  // The files a and b take 1 and 2, so X is 3 and x1 is 4; Y comes after X's whole subtree, as 5.
  EXPECT_EQ(t.node(4).parent, 3u);
  EXPECT_EQ(t.node(3).parent, 0u);
}

TEST(BuildTree, EmptyFolderIsOneNode) {
  Tree t = make_tree({"/empty/"});
  ASSERT_EQ(t.size(), 1u);
  EXPECT_EQ(t.name(0), "/empty/");  // the scanned path unchanged, trailing slash included
  EXPECT_EQ(t.node(0).size, 0u);
  EXPECT_EQ(t.files(0), 0u);
  EXPECT_TRUE(t.children(0).empty());
  EXPECT_EQ(t.totals(0), CategoryTotals{});
  EXPECT_EQ(t.node(0).category, static_cast<int>(Category::other));
  EXPECT_TRUE(t.node(0).is_folder());
}

TEST(BuildTree, SumsThroughEveryAncestor) {
  Tree t = make_tree({"/r", {}, {{"1", {}, {{"2", {}, {{"3", {}, {{"4", {}, {{"5", {{"deep.txt", 7}}}}}}}}}}}}});
  // Ids 0 to 4 are the root and folders "1" to "4", none with a file of its own, so the 7 bytes
  // and the count of 1 can only have come up from folder "5".
  for (NodeId id = 0; id < 5; ++id) {
    EXPECT_EQ(t.node(id).size, 7u) << id;
    EXPECT_EQ(t.files(id), 1u) << id;
    EXPECT_EQ(t.totals(id)[static_cast<int>(Category::documents)], 7u) << id;
  }
}

TEST(BuildTree, DominantCategoryAndTies) {
  struct Case {
    std::vector<F> files;
    Category want;
  };
  const Case cases[] = {
      {{{"a.jpg", 10}, {"b.mp4", 10}}, Category::media},  // equal: the lower index wins
      {{{"a.mp4", 5}, {"b.xyz", 5}}, Category::other},    // a tie with other: other wins
      {{{"a.pdf", 1}, {"b.zip", 2}}, Category::archives},
      {{{"c.pdf", 0, true}}, Category::other},  // only a cloud placeholder: all totals zero
      {{{"e.mp4", 0}}, Category::other},
  };
  for (const Case& c : cases) {
    Tree t = make_tree({"/r", c.files});
    EXPECT_EQ(static_cast<Category>(t.node(0).category), c.want);
  }
  EXPECT_EQ(dominant_category({0, 0, 0, 0, 0, 0}), Category::other);
  // The 2s at indexes 1 and 2 tie, and the lower index wins although a smaller total stands before
  // it.
  EXPECT_EQ(dominant_category({1, 2, 2, 0, 0, 0}), Category::images);
  EXPECT_EQ(dominant_category({0, 0, 0, 0, 3, 3}), Category::other);
}

TEST(BuildTree, ChildrenLargestFirstStableAmongEquals) {
  // d5 and d9 weigh what their one file weighs, so there are two ties: big with d9 at 9, and f1,
  // f2 and d5 at 5.
  Tree t = make_tree({"/r", {{"f1", 5}, {"big", 9}, {"f2", 5}}, {{"d5", {{"x", 5}}}, {"d9", {{"y", 9}}}}});
  // Equal sizes keep append order: files (in listing order) before folders.
  EXPECT_EQ(child_names(t, 0), (std::vector<std::string>{"big", "d9", "f1", "f2", "d5"}));
}

TEST(BuildTree, FlagsAndCloudPlaceholders) {
  // The placeholder's 100 bytes are dropped when the record is made, so the root sums to 3, yet
  // the placeholder still counts as one of its 2 files.
  Tree t = make_tree({"/r", {{"c.pdf", 100, true}, {"real.pdf", 3}}, {{"locked", {}, {}, true}}});
  const NodeId cloud = 1, locked = 3;
  EXPECT_EQ(t.name(cloud), "c.pdf");
  EXPECT_TRUE(t.node(cloud).flags & kCloud);
  EXPECT_EQ(t.node(cloud).size, 0u);
  EXPECT_EQ(static_cast<Category>(t.node(cloud).category), Category::documents);
  EXPECT_EQ(t.files(0), 2u);
  EXPECT_EQ(t.node(0).size, 3u);
  EXPECT_TRUE(t.node(locked).flags & kDenied);
  EXPECT_TRUE(t.node(locked).is_folder());
  EXPECT_EQ(t.node(locked).size, 0u);
  EXPECT_FALSE(t.node(0).flags & kDenied);
  EXPECT_EQ(t.node(cloud).flags & ~kCloud, 0);
}

TEST(BuildTree, FolderNamedLikeAFileIsClassifiedByContents) {
  Tree t = make_tree({"/r", {}, {{"Videos.mp4", {{"notes.txt", 4}}}}});
  EXPECT_EQ(static_cast<Category>(t.node(1).category), Category::documents);
}

TEST(BuildTree, DeepRecordsBuildQueryAndRemoveWithoutDeepRecursion) {
  // 200,000 nested folders: the build, the queries and removal all walk them
  // without native recursion in depth.
  constexpr NodeId kLevels = 200000;
  D leaf{"d", {{"x.mp4", 1}}};
  ScannedDir chain = to_record(leaf);
  // Wraps the chain from the inside out, one parent a round, because to_record calls itself for
  // each level and could not take a record this deep.
  for (NodeId i = 0; i < kLevels; ++i) {
    ScannedDir up;
    // A subfolder's name lies in its parent's buffer, so this one byte names `chain`, at offset 0
    // with length 1. The outermost record gets its name from build_tree.
    up.names.reset(new char[1]{'d'});
    chain.name_offset = 0;
    chain.name_length = 1;
    up.subdirs.push_back(std::move(chain));
    chain = std::move(up);
  }
  Tree t = build_tree(std::move(chain), "/r");
  ASSERT_EQ(t.size(), kLevels + 2);
  EXPECT_EQ(t.node(0).size, 1u);
  EXPECT_EQ(static_cast<Category>(t.node(0).category), Category::media);

  // With one folder per level, ids equal depth: the root is 0, the innermost folder kLevels, and
  // its file comes next.
  const NodeId file = kLevels + 1;
  const NodeId bottom = kLevels;
  EXPECT_EQ(crumb_trail(t, file).size(), kLevels + 2);
  const std::string path = node_path(t, file).value_or("");
  // "/r" is 2 bytes, each level adds 2 for a separator and "d", and the separator with "x.mp4"
  // adds 6.
  EXPECT_EQ(path.size(), 2 + 2 * std::size_t{kLevels} + 6);
  EXPECT_EQ(path.substr(path.size() - 8), joined("/d/x.mp4"));
  EXPECT_EQ(largest_files(t, 0, 5).size(), 1u);
  const auto view = view_slice(t, 0, 8, 0);
  ASSERT_TRUE(view);
  EXPECT_EQ(view->children.size(), 1u);

  // Takes out the innermost folder, so the change of one byte and one file has to reach every
  // ancestor up to the root, and restoring has to bring both back.
  remove_node(t, bottom);
  EXPECT_EQ(t.node(0).size, 0u);
  EXPECT_EQ(t.files(0), 0u);
  EXPECT_TRUE(largest_files(t, 0, 5).empty());
  restore_node(t, bottom);
  EXPECT_EQ(t.node(0).size, 1u);
  EXPECT_EQ(t.files(kLevels / 2), 1u);
  EXPECT_EQ(largest_files(t, 0, 5).size(), 1u);
}

// Sparse files let a few files add up past 2^64 bytes: sums stop at the
// largest 64-bit value instead of wrapping round to a small one.
namespace {
// Two of these make 2^64 - 2, which still fits; a third goes past the top. That puts sums on both
// sides of the ceiling.
constexpr std::uint64_t kHuge = (std::uint64_t{1} << 63) - 1;  // the largest file Linux allows
constexpr std::uint64_t kTop = UINT64_MAX;
}  // namespace

TEST(BuildTree, SumsStopAtTheCeiling) {
  Tree t = make_tree({"/r",
                      {{"a.mp4", kHuge}, {"b.mp4", kHuge}, {"c.pdf", kHuge}},
                      {{"X", {{"x.mp4", kHuge}, {"y.mp4", 1}}}, {"Y", {{"p.pdf", kHuge}, {"q.pdf", kHuge}}}}});
  // Three files come before X, which makes it 4; its own two files are 5 and 6, so Y is 7.
  const NodeId X = 4, Y = 7;
  EXPECT_EQ(t.node(0).size, kTop);
  EXPECT_EQ(t.files(0), 7u);
  const CategoryTotals root = t.totals(0);
  EXPECT_EQ(root[static_cast<int>(Category::media)], kTop);
  EXPECT_EQ(root[static_cast<int>(Category::documents)], kTop);
  // Below the ceiling the sums are exact, up to its last byte.
  EXPECT_EQ(t.node(X).size, kHuge + 1);
  EXPECT_EQ(t.node(Y).size, 2 * kHuge);
  EXPECT_EQ(t.totals(Y)[static_cast<int>(Category::documents)], 2 * kHuge);
  // Y holds 2^64 - 2 and X 2^63, both above a single file; the three equal files stay in listing
  // order.
  EXPECT_EQ(child_names(t, 0), (std::vector<std::string>{"Y", "X", "a.mp4", "b.mp4", "c.pdf"}));

  // Whatever a view folds into its rest block stops there too.
  const auto view = view_slice(t, 0, 1, 1.0);
  ASSERT_TRUE(view);
  EXPECT_TRUE(view->children.empty());
  // All five children of the root are folded, and their sizes together far exceed 64 bits.
  EXPECT_EQ(view->rest_count, 5u);
  EXPECT_EQ(view->rest_size, kTop);
}
