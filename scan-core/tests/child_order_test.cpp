#include <gtest/gtest.h>

#include <algorithm>

#include "child_order.hpp"
#include "filter.hpp"
#include "queries.hpp"
#include "removal.hpp"
#include "tree_fixture.hpp"

using namespace tallyroot;
using namespace tallyroot::testing;

namespace {

std::vector<std::string> names(const std::vector<Item>& items) {
  std::vector<std::string> out;
  for (const Item& i : items) out.emplace_back(i.name);
  return out;
}

// /r: files and folders with ties in size, count and time, and a name that
// is not valid UTF-8.
Tree sample() {
  return make_tree(D{"/r",
                     {{"b10.txt", 50, false, 300},
                      {"B2.txt", 50, false, 100},
                      {"a.txt", 70, false, 300},
                      {"z\xff.bin", 10, false, 200}},
                     {D{"docs", {{"x", 30, false, 50}, {"y", 30, false, 400}}}, D{"Empty", {}, {}, false, 900}}});
}

}  // namespace

TEST(NameOrder, PeopleOrder) {
  const std::vector<std::pair<const char*, const char*>> before = {
      {"a", "B"},           {"B", "c"},           {"file2", "file10"}, {"file02", "file10"},
      {"file02", "file2"},  // equal value: the raw bytes decide ("0" before "2")
      {"A", "a"},           {"a", "ab"},          {"x9y", "x10"},      {"abc", "abc\xff"},
      {"z", "\xc3\xa9"},  // bytes above ASCII come after the letters
      {"0", "00a"},
  };
  for (const auto& [a, b] : before) {
    EXPECT_LT(name_order(a, b), 0) << a << " < " << b;
    EXPECT_GT(name_order(b, a), 0) << b << " > " << a;
  }
  EXPECT_EQ(name_order("same", "same"), 0);
}

TEST(ChildOrder, EachKeyBothWays) {
  Tree t = sample();
  struct Case {
    SortKey key;
    bool descending;
    std::vector<std::string> order;
  };
  const std::vector<Case> cases = {
      // The tree's own order: ties keep the listing order, files before folders.
      {SortKey::size, true, {"a.txt", "docs", "b10.txt", "B2.txt", "z\xff.bin", "Empty"}},
      {SortKey::size, false, {"Empty", "z\xff.bin", "B2.txt", "b10.txt", "docs", "a.txt"}},
      {SortKey::name, false, {"a.txt", "B2.txt", "b10.txt", "docs", "Empty", "z\xff.bin"}},
      {SortKey::name, true, {"z\xff.bin", "Empty", "docs", "b10.txt", "B2.txt", "a.txt"}},
      // Ties on the key go by name.
      {SortKey::files, true, {"docs", "a.txt", "B2.txt", "b10.txt", "z\xff.bin", "Empty"}},
      {SortKey::files, false, {"Empty", "z\xff.bin", "b10.txt", "B2.txt", "a.txt", "docs"}},
      // A folder's time is its newest file's; an empty one shows its own.
      {SortKey::modified, true, {"Empty", "docs", "a.txt", "b10.txt", "z\xff.bin", "B2.txt"}},
      {SortKey::modified, false, {"B2.txt", "z\xff.bin", "b10.txt", "a.txt", "docs", "Empty"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.key) * 2 + c.descending);
    EXPECT_EQ(names(children_page(t, 0, 0, 50, c.key, c.descending)), c.order);
    // Pages of two read the same order across their boundaries.
    std::vector<std::string> paged;
    for (std::uint64_t off = 0; off < 8; off += 2) {
      const auto page = names(children_page(t, 0, off, 2, c.key, c.descending));
      paged.insert(paged.end(), page.begin(), page.end());
    }
    EXPECT_EQ(paged, c.order);
  }
  EXPECT_TRUE(children_page(t, 0, 6, 5, SortKey::name, false).empty());
  EXPECT_TRUE(children_page(t, 0, UINT64_MAX, UINT64_MAX, SortKey::modified, true).empty());
}

// A folder with a long list is sorted once and kept; the pages and the
// order after a removal are those of a fresh sort.
TEST(ChildOrder, LongListsAreKeptAndDroppedOnChange) {
  D root{"/r"};
  const std::uint32_t n = 20011;  // long enough for the keys to be made and sorted in parallel
  for (std::uint32_t i = 0; i < n; ++i)
    root.files.push_back({"f" + std::to_string((i * 7919) % n), i % 13, false, static_cast<std::int64_t>(i % 101)});
  Tree t = make_tree(root);
  const auto first = children_page(t, 0, 0, 3, SortKey::name, false);
  EXPECT_EQ(names(first), (std::vector<std::string>{"f0", "f1", "f2"}));
  const auto last = children_page(t, 0, n - 2, 10, SortKey::name, false);
  EXPECT_EQ(names(last), (std::vector<std::string>{"f" + std::to_string(n - 2), "f" + std::to_string(n - 1)}));
  const auto back = children_page(t, 0, 0, 2, SortKey::name, true);
  EXPECT_EQ(names(back), (std::vector<std::string>{"f" + std::to_string(n - 1), "f" + std::to_string(n - 2)}));
  EXPECT_TRUE(t.orders().find(0, SortKey::name));
  remove_node(t, first[0].id);
  EXPECT_FALSE(t.orders().find(0, SortKey::name));
  EXPECT_EQ(names(children_page(t, 0, 0, 2, SortKey::name, false)), (std::vector<std::string>{"f1", "f2"}));
  // The newest first, ties by name, across the whole list.
  const auto newest = children_page(t, 0, 0, kMaxChildrenPage, SortKey::modified, true);
  for (std::size_t i = 1; i < newest.size(); ++i) {
    ASSERT_GE(newest[i - 1].modified, newest[i].modified);
    if (newest[i - 1].modified == newest[i].modified) {
      ASSERT_LT(name_order(newest[i - 1].name, newest[i].name), 0);
    }
  }
  // Under a filter, only the matching children, in the same order.
  FilterSpec spec;
  spec.name = "*7";
  t.set_filter(compute_filter(t, spec));
  const auto sevens = children_page(t, 0, 0, 4, SortKey::name, false);
  EXPECT_EQ(names(sevens), (std::vector<std::string>{"f7", "f17", "f27", "f37"}));
  EXPECT_EQ(names(children_page(t, 0, 0, 1, SortKey::name, true)), (std::vector<std::string>{"f20007"}));
}

TEST(ChildOrder, UnderAFilterByTheMatchingFigures) {
  Tree t = make_tree(D{"/r", {}, {D{"a", {{"x.iso", 10}, {"big.txt", 1000}}}, D{"b", {{"y.iso", 20}, {"z.iso", 5}}}}});
  FilterSpec spec;
  spec.name = "*.iso";
  t.set_filter(compute_filter(t, spec));
  EXPECT_EQ(names(children_page(t, 0, 0, 9)), (std::vector<std::string>{"b", "a"}));
  EXPECT_EQ(names(children_page(t, 0, 0, 9, SortKey::files, true)), (std::vector<std::string>{"b", "a"}));
  EXPECT_EQ(names(children_page(t, 1, 0, 9, SortKey::name, false)), (std::vector<std::string>{"x.iso"}));
}

TEST(FolderTime, TheNewestFileBelowKeptThroughRemovals) {
  Tree t = make_tree(D{"/r",
                       {{"old", 1, false, 10}},
                       {D{"a", {{"mid", 1, false, 20}}, {D{"b", {{"new", 1, false, 30}}, {}, false, 5}}, false, 99},
                        D{"bare", {}, {}, false, 77}},
                       false,
                       1});
  // Ids: 0 /r, 1 old, 2 a, 3 mid, 4 b, 5 new, 6 bare.
  EXPECT_EQ(t.modified(0), 30);
  EXPECT_EQ(t.modified(2), 30);
  EXPECT_EQ(t.modified(4), 30);
  EXPECT_EQ(t.modified(6), 77);  // no file below: its own time
  EXPECT_EQ(t.node(2).modified, 99);  // the folder's own time is kept
  remove_node(t, 5);
  EXPECT_EQ(t.modified(4), 5);
  EXPECT_EQ(t.modified(2), 20);
  EXPECT_EQ(t.modified(0), 20);
  remove_node(t, 2);
  EXPECT_EQ(t.modified(0), 10);
  restore_node(t, 2);
  restore_node(t, 5);
  EXPECT_EQ(t.modified(0), 30);
  EXPECT_EQ(t.modified(4), 30);
}
