#include <gtest/gtest.h>

#include <random>

#include "queries.hpp"
#include "removal.hpp"
#include "saturating.hpp"
#include "tree_fixture.hpp"

using namespace tallyroot;
using namespace tallyroot::testing;

namespace {

constexpr std::uint64_t GB = 1ull << 30;

// Recomputes, from the leaves up, what every attached folder should hold, and
// checks invariants 1 to 4 for everything reachable from the root.
void check_invariants(const Tree& t) {
  std::vector<int> listed(t.size(), 0);
  std::vector<NodeId> order{0};
  for (std::size_t i = 0; i < order.size(); ++i)
    for (NodeId c : t.children(order[i])) {
      ++listed[c];
      order.push_back(c);
    }
  for (std::size_t i = order.size(); i-- > 0;) {
    const NodeId id = order[i];
    const Node& n = t.node(id);
    ASSERT_FALSE(n.is_removed()) << id;
    if (id != 0) {
      ASSERT_EQ(listed[id], 1) << id;
      ASSERT_TRUE(std::find(t.children(n.parent).begin(), t.children(n.parent).end(), id) !=
                  t.children(n.parent).end());
    }
    if (!n.is_folder()) continue;
    std::uint64_t size = 0, files = 0;
    CategoryTotals totals{};
    std::uint64_t prev = UINT64_MAX;
    std::int64_t newest = -1;
    for (NodeId c : t.children(id)) {
      if (t.files(c) > 0) newest = std::max(newest, t.modified(c));
      size = saturating_add(size, t.node(c).size);
      files = saturating_add(files, t.files(c));
      const auto ct = t.totals(c);
      for (std::size_t k = 0; k < kCategoryCount; ++k) totals[k] = saturating_add(totals[k], ct[k]);
      ASSERT_LE(t.node(c).size, prev) << "order at " << id;
      prev = t.node(c).size;
    }
    ASSERT_EQ(n.size, size) << id;
    ASSERT_EQ(t.files(id), files) << id;
    ASSERT_EQ(t.totals(id), totals) << id;
    ASSERT_EQ(n.category, static_cast<std::uint8_t>(dominant_category(totals))) << id;
    ASSERT_EQ(t.modified(id), newest >= 0 ? newest : n.modified) << "newest time at " << id;
  }
}

// Files of up to 50 bytes; with `huge`, of up to 50 bytes less than the
// largest file Linux allows, so that the sums of most folders reach the
// ceiling and many others stop just short of it.
D random_folder(std::mt19937& rng, int depth, int& counter, bool huge = false) {
  static const char* exts[] = {".mp4", ".jpg", ".pdf", ".exe", ".zip", ".dat"};
  D d{"d" + std::to_string(counter++)};
  d.modified = static_cast<std::int64_t>(rng() % 100);
  const int files = std::uniform_int_distribution<int>(0, 5)(rng);
  for (int i = 0; i < files; ++i) {
    std::uint64_t size = rng() % 4 == 0 ? 0 : rng() % 50;
    if (huge && size > 0) size = (std::uint64_t{1} << 63) - 1 - size;
    d.files.push_back({"f" + std::to_string(counter++) + exts[rng() % 6], size, false, static_cast<std::int64_t>(rng() % 100)});
  }
  if (depth > 0) {
    const int dirs = std::uniform_int_distribution<int>(0, 3)(rng);
    for (int i = 0; i < dirs; ++i) d.dirs.push_back(random_folder(rng, depth - 1, counter, huge));
  }
  return d;
}

struct Snapshot {
  std::vector<std::uint64_t> size, files;
  std::vector<CategoryTotals> totals;
  std::vector<std::uint8_t> category;
  std::vector<std::int64_t> modified;
  explicit Snapshot(const Tree& t) {
    for (NodeId i = 0; i < t.size(); ++i) {
      modified.push_back(t.modified(i));
      size.push_back(t.node(i).size);
      files.push_back(t.files(i));
      totals.push_back(t.totals(i));
      category.push_back(t.node(i).category);
    }
  }
  bool operator==(const Snapshot&) const = default;
};

}  // namespace

// With huge files, the sums of most folders stand at the ceiling, and each
// step must still leave every folder what its children add up to.
TEST(Removal, RandomSequencesKeepTheInvariants) {
  std::mt19937 rng(12345);
  for (int round = 0; round < 120; ++round) {
    const bool huge = round >= 60;
    SCOPED_TRACE(huge ? "huge files" : "small files");
    int counter = 0;
    D root = random_folder(rng, 5, counter, huge);
    root.name = "/r";
    Tree t = make_tree(root);
    check_invariants(t);
    const Snapshot before(t);
    std::vector<NodeId> removed;
    for (int step = 0; step < 80; ++step) {
      const NodeId id = static_cast<NodeId>(rng() % t.size());
      if (rng() % 2) {
        remove_node(t, id);
        if (t.node(id).is_removed() && std::find(removed.begin(), removed.end(), id) == removed.end())
          removed.push_back(id);
      } else {
        restore_node(t, id);
      }
      ASSERT_NO_FATAL_FAILURE(check_invariants(t)) << "round " << round << " step " << step;
    }
    // Restoring everything, innermost last-removed first, gives the tree as built.
    for (int pass = 0; pass < 8; ++pass)
      for (auto it = removed.rbegin(); it != removed.rend(); ++it) restore_node(t, *it);
    ASSERT_NO_FATAL_FAILURE(check_invariants(t));
    EXPECT_TRUE(Snapshot(t) == before) << "round " << round;
  }
}

TEST(Removal, IgnoredCases) {
  Tree t = make_tree({"/r", {{"a.mp4", 4}}, {{"d", {{"b.txt", 6}}}}});
  const Snapshot before(t);
  remove_node(t, 0);
  remove_node(t, static_cast<NodeId>(t.size()));
  restore_node(t, 1);  // never removed
  restore_node(t, 0);
  EXPECT_TRUE(Snapshot(t) == before);

  remove_node(t, 1);
  const Snapshot once(t);
  remove_node(t, 1);  // twice: subtracted once
  EXPECT_TRUE(Snapshot(t) == once);
  EXPECT_EQ(t.node(0).size, 6u);
}

TEST(Removal, NodeBelowARemovedFolderIsNotCountedTwice) {
  Tree t = make_tree({"/r", {{"keep.txt", 100}}, {{"d", {{"inner.mp4", 10}, {"other.mp4", 5}}}}});
  const NodeId d = 2, inner = 3;
  remove_node(t, d);
  remove_node(t, inner);  // already gone with its folder
  EXPECT_EQ(t.node(0).size, 100u);
  EXPECT_FALSE(t.node(inner).is_removed());
  EXPECT_EQ(t.node(d).size, 15u);  // the removed folder keeps its own figures
  restore_node(t, inner);
  restore_node(t, d);
  EXPECT_EQ(t.node(0).size, 115u);
  check_invariants(t);

  // Removed in the other order (file first, then its folder), restored in the same order.
  remove_node(t, inner);
  remove_node(t, d);
  EXPECT_EQ(t.node(0).size, 100u);
  restore_node(t, inner);  // its folder is still out: skipped, nothing added to the root
  EXPECT_EQ(t.node(0).size, 100u);
  restore_node(t, d);
  restore_node(t, inner);
  EXPECT_EQ(t.node(0).size, 115u);
  check_invariants(t);
}

TEST(Removal, CategoryTipsAndParentMovesDown) {
  // root: A (6 GB media + 3 GB documents) and B (8 GB other)
  Tree t = make_tree({"/r",
                      {},
                      {{"A", {{"v.mp4", 4 * GB}, {"w.mp4", 2 * GB}, {"doc.pdf", 3 * GB}}},
                       {"B", {{"x.dat", 5 * GB}}},
                       {"C", {{"y.dat", 5 * GB}}}}});
  const NodeId A = 1, video = 2;
  EXPECT_EQ(t.children(0)[0], A);
  EXPECT_EQ(static_cast<Category>(t.node(A).category), Category::media);
  EXPECT_EQ(static_cast<Category>(t.node(0).category), Category::other);

  remove_node(t, video);
  EXPECT_EQ(static_cast<Category>(t.node(A).category), Category::documents);
  // A is now 5 GB, equal to B and C: it goes after them.
  auto kids = t.children(0);
  EXPECT_EQ(t.name(kids[0]), "B");
  EXPECT_EQ(t.name(kids[1]), "C");
  EXPECT_EQ(t.name(kids[2]), "A");

  restore_node(t, video);
  EXPECT_EQ(static_cast<Category>(t.node(A).category), Category::media);
  EXPECT_EQ(t.children(0)[0], A);
  check_invariants(t);
}

TEST(Removal, FolderEmptiedBecomesOtherDescendantsUntouched) {
  Tree t = make_tree({"/r", {{"z.txt", 1}}, {{"d", {}, {{"e", {{"a.mp4", 8}}}}}}});
  const NodeId d = 2, e = 3, a = 4;
  remove_node(t, e);
  EXPECT_EQ(t.node(d).size, 0u);
  EXPECT_EQ(static_cast<Category>(t.node(d).category), Category::other);
  EXPECT_FALSE(t.node(a).is_removed());
  EXPECT_EQ(t.node(a).size, 8u);
  EXPECT_EQ(t.node(e).size, 8u);
}
