#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <random>
#include <set>

#include "filter.hpp"
#include "largest_index.hpp"
#include "queries.hpp"
#include "removal.hpp"
#include "tree_fixture.hpp"

using namespace tallyroot;
using namespace tallyroot::testing;

namespace {

constexpr std::int64_t kOld = 1000, kMid = 2000, kNew = 3000;

// /r
//   movie.MKV 5000 new, notes.txt 10 old
//   node_modules/  lib.js 100 mid, pic.png 400 new, deep/ x.iso 7000 old
//   photos/        a.jpg 900 mid, b.JPG 50 new, holiday.iso 3000 new
//   empty/
Tree sample() {
  return make_tree(D{"/r",
                     {{"movie.MKV", 5000, false, kNew}, {"notes.txt", 10, false, kOld}},
                     {D{"node_modules",
                        {{"lib.js", 100, false, kMid}, {"pic.png", 400, false, kNew}},
                        {D{"deep", {{"x.iso", 7000, false, kOld}}}}},
                      D{"photos", {{"a.jpg", 900, false, kMid}, {"b.JPG", 50, false, kNew}, {"holiday.iso", 3000, false, kNew}}},
                      D{"empty"}}});
}

FilterSpec spec_of(std::string name, std::uint8_t cats = 0, std::uint64_t min = 0,
                   std::optional<std::int64_t> before = {}, std::optional<std::int64_t> after = {}) {
  FilterSpec s;
  s.name = std::move(name);
  s.categories = cats;
  s.min_size = min;
  s.modified_before = before;
  s.modified_after = after;
  return s;
}

std::uint8_t bit(Category c) { return static_cast<std::uint8_t>(1u << static_cast<unsigned>(c)); }

// The names of the matching files of the subtree, by walking it.
std::set<std::string> matching_names(const Tree& t, NodeId id) {
  std::set<std::string> out;
  std::vector<NodeId> stack{id};
  while (!stack.empty()) {
    const NodeId at = stack.back();
    stack.pop_back();
    if (!t.node(at).is_folder()) {
      if (t.filter()->marks[at] & kFileMatches) out.insert(std::string(t.name(at)));
      continue;
    }
    for (NodeId c : t.children(at)) stack.push_back(c);
  }
  return out;
}

// Checks every attached folder's totals against its children's, and each
// attached file's mark against the filter's definition.
void check_consistent(const Tree& t) {
  const FilterState& f = *t.filter();
  std::vector<std::pair<NodeId, bool>> order{{0, false}};
  for (std::size_t i = 0; i < order.size(); ++i) {
    const auto [id, named] = order[i];
    for (NodeId c : t.children(id)) {
      const bool own = !f.spec.name.empty() && name_matches(f, t.name(c));
      order.push_back({c, named || own});
    }
  }
  for (std::size_t i = order.size(); i-- > 0;) {
    const auto [id, named] = order[i];
    const Node& n = t.node(id);
    if (!n.is_folder()) {
      const bool rest = (f.spec.categories == 0 || (f.spec.categories >> n.category & 1)) &&
                        (!f.spec.modified_after || n.modified >= *f.spec.modified_after) &&
                        (!f.spec.modified_before || n.modified < *f.spec.modified_before) &&
                        t.file_size(id) >= f.spec.min_size;
      ASSERT_EQ((f.marks[id] & kFileMatches) != 0, rest && (named || f.spec.name.empty())) << t.name(id);
      continue;
    }
    FilterSums sum;
    for (NodeId c : t.children(id)) {
      const Node& cn = t.node(c);
      if (cn.is_folder()) {
        sum.add(f.folders[cn.folder]);
      } else if (f.marks[c] & kFileMatches) {
        FilterSums one;
        one.totals[cn.category] = cn.size;
        one.files = 1;
        one.newest = cn.modified;
        sum.add(one);
      }
    }
    const FilterSums& have = f.folders[n.folder];
    ASSERT_EQ(have.totals, sum.totals) << id;
    ASSERT_EQ(have.files, sum.files) << id;
    ASSERT_EQ(have.newest, sum.newest) << id;
  }
}

}  // namespace

TEST(Filter, CasesMatchTheirFilesAndFoldersSumThem) {
  struct Case {
    const char* what;
    FilterSpec spec;
    std::set<std::string> files;
  };
  const std::vector<Case> cases = {
      {"substring ignores case", spec_of("JPG"), {"a.jpg", "b.JPG"}},
      {"substring inside a name", spec_of("oliday"), {"holiday.iso"}},
      {"substring after a false start", spec_of("is"), {"x.iso", "holiday.iso"}},
      {"glob over the whole name", spec_of("*.iso"), {"x.iso", "holiday.iso"}},
      {"glob ignores case", spec_of("*.mkv"), {"movie.MKV"}},
      {"glob is not a substring", spec_of("*.is"), {}},
      {"folder name takes its subtree", spec_of("node_modules"), {"lib.js", "pic.png", "x.iso"}},
      {"folder glob takes its subtree", spec_of("node_*"), {"lib.js", "pic.png", "x.iso"}},
      {"category", spec_of("", bit(Category::images)), {"pic.png", "a.jpg", "b.JPG"}},
      {"two categories", spec_of("", bit(Category::images) | bit(Category::media)), {"movie.MKV", "pic.png", "a.jpg", "b.JPG"}},
      {"size at least", spec_of("", 0, 900), {"movie.MKV", "x.iso", "a.jpg", "holiday.iso"}},
      {"before", spec_of("", 0, 0, kMid), {"notes.txt", "x.iso"}},
      {"after is inclusive", spec_of("", 0, 0, {}, kMid), {"movie.MKV", "lib.js", "pic.png", "a.jpg", "b.JPG", "holiday.iso"}},
      {"between", spec_of("", 0, 0, kNew, kMid), {"lib.js", "a.jpg"}},
      {"folder name and category", spec_of("node_modules", bit(Category::images)), {"pic.png"}},
      {"glob, size and date", spec_of("*.iso", 0, 5000, kMid), {"x.iso"}},
      {"the scanned folder's own name is no match", spec_of("/r"), {}},
      {"nothing matches", spec_of("zzz"), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Tree t = sample();
    ASSERT_FALSE(check_filter(c.spec));
    t.set_filter(compute_filter(t, c.spec));
    EXPECT_EQ(matching_names(t, 0), c.files);
    ASSERT_NO_FATAL_FAILURE(check_consistent(t));
    // The root's totals are those of the matching files.
    std::uint64_t bytes = 0;
    for (NodeId id = 0; id < t.size(); ++id)
      if (!t.node(id).is_folder() && (t.filter()->marks[id] & kFileMatches)) bytes += t.node(id).size;
    EXPECT_EQ(shown_size(t, 0), bytes);
    EXPECT_EQ(shown_files(t, 0), c.files.size());
  }
}

TEST(Filter, QueriesAnswerForTheMatchingFilesAndHideTheRest) {
  Tree t = sample();
  t.set_filter(compute_filter(t, spec_of("*.iso")));
  // The root shows x.iso's folder and photos (holiday.iso) only; empty is gone.
  const auto kids = children_page(t, 0, 0, 50);
  ASSERT_EQ(kids.size(), 2u);
  EXPECT_EQ(kids[0].name, "node_modules");
  EXPECT_EQ(kids[0].size, 7000u);
  EXPECT_EQ(kids[0].files, 1u);
  EXPECT_EQ(kids[0].modified, kOld);
  EXPECT_EQ(kids[0].category, Category::archives);
  EXPECT_EQ(kids[1].name, "photos");
  EXPECT_EQ(kids[1].size, 3000u);
  const auto root = item_record(t, 0);
  EXPECT_EQ(root->size, 10000u);
  EXPECT_EQ(root->modified, kNew);
  // The view leaves out the folders and files without a match.
  const auto view = view_slice(t, 0, 3, 0);
  ASSERT_EQ(view->children.size(), 2u);
  ASSERT_EQ(view->children[0].children.size(), 1u);  // deep, not lib.js or pic.png
  EXPECT_EQ(view->children[0].children[0].item.name, "deep");
  EXPECT_EQ(view->rest_count, 0u);
  const auto largest = largest_files(t, 0, 10);
  ASSERT_EQ(largest.size(), 2u);
  EXPECT_EQ(largest[0].name, "x.iso");
  EXPECT_EQ(largest[1].name, "holiday.iso");
  CategoryTotals archives{};
  archives[static_cast<std::size_t>(Category::archives)] = 10000;
  EXPECT_EQ(category_totals(t, 0), archives);
  // Clearing gives the tree's own figures back.
  t.set_filter(nullptr);
  EXPECT_EQ(children_page(t, 0, 0, 50).size(), 5u);
  EXPECT_EQ(item_record(t, 0)->size, 16460u);
}

TEST(Filter, BadFiltersAreRefused) {
  const std::vector<std::pair<FilterSpec, FilterError>> cases = {
      {spec_of("[abc"), FilterError::bad_pattern},
      {spec_of("*.[ch"), FilterError::bad_pattern},
      {spec_of("a\xff"), FilterError::name_not_utf8},
      {spec_of(std::string("a\0b", 3)), FilterError::bad_pattern},
      {spec_of(std::string(kMaxFilterPattern + 1, 'a')), FilterError::bad_pattern},
      {spec_of("", 0, 0, 100, 200), FilterError::empty_range},
      {spec_of("", 0, 0, 100, 100), FilterError::empty_range},
  };
  for (const auto& [spec, error] : cases) EXPECT_EQ(check_filter(spec), error) << spec.name;
  for (const char* fine : {"[]]", "[!a]*", "x\\[", "a[b-d]", "plain", ""}) EXPECT_FALSE(check_filter(spec_of(fine))) << fine;
}

TEST(Filter, GlobsAsFnmatchTakesThem) {
  const std::vector<std::tuple<const char*, const char*, bool>> cases = {
      {"*.iso", "disk.ISO", true},     {"*.iso", "disk.iso.bak", false}, {"?.c", "a.c", true},
      {"?.c", "ab.c", false},          {"[ab]*", "Beta", true},           {"[!ab]*", "beta", false},
      {"file[0-9]", "file7", true},    {"file[0-9]", "filex", false},     {"*", ".hidden", true},
      {"a\\*", "a*", true},            {"a\\*", "ab", false},             {"*x*y*", "axxbyc", true},
  };
  for (const auto& [pattern, name, hit] : cases) EXPECT_EQ(glob_matches(pattern, name), hit) << pattern << " " << name;
}

// The common shapes of glob are matched without the glob matcher; they must
// answer as it does, whatever the case, and every other glob still goes to it.
TEST(Filter, CommonGlobShapesAnswerAsTheGlobMatcher) {
  const char* patterns[] = {"*", "**", "*.iso", "*.ISO", "IMG_*", "*backup*", "**back**", "*.", "node_modules*",
                            "*.tar.gz", "a*b", "*[0-9]", "*\\*", "?*.iso"};
  const char* names[] = {"disk.iso", "DISK.ISO", "disk.iso.bak", ".iso", "iso", "IMG_0001.jpg", "img_", "IMG",
                         "my-backup-2024", "BACKUP", "back", "node_modules", "node_modules.old", "x.tar.gz",
                         "ab", "a-b", "file7", "file", "a*b", "*", "", "weird.", "é.iso"};
  for (const char* pattern : patterns) {
    FilterSpec spec;
    spec.name = pattern;
    Tree t = make_tree(D{"/r", {{"f", 1, false, 0}}});
    const auto state = compute_filter(t, spec);
    std::string lower(pattern);
    for (char& c : lower) c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    for (const char* name : names)
      EXPECT_EQ(name_matches(*state, name), glob_matches(lower, name)) << pattern << " on " << name;
  }
}

// Removals and restores with a filter active keep every folder's totals what
// its children add up to, as a fresh pass over the changed tree finds them.
TEST(Filter, StaysRightThroughRemovalsAndRestores) {
  std::mt19937 rng(777);
  const char* exts[] = {".iso", ".jpg", ".txt", ".mp4"};
  for (int round = 0; round < 40; ++round) {
    int counter = 0;
    std::function<D(int)> folder = [&](int depth) {
      D d{(rng() % 5 == 0 ? "cache" : "d") + std::to_string(counter++)};
      const int files = static_cast<int>(rng() % 5);
      for (int i = 0; i < files; ++i)
        d.files.push_back({"f" + std::to_string(counter++) + exts[rng() % 4], rng() % 100, false,
                           static_cast<std::int64_t>(rng() % 50)});
      if (depth > 0)
        for (int i = 0, n = static_cast<int>(rng() % 4); i < n; ++i) d.dirs.push_back(folder(depth - 1));
      return d;
    };
    D root = folder(5);
    root.name = "/r";
    Tree t = make_tree(root);
    const FilterSpec spec = round % 2 ? spec_of("cache", 0, 10, 40) : spec_of("*.iso", 0, 0, {}, 10);
    std::vector<NodeId> removed;
    for (int step = 0; step < 60; ++step) {
      if (step == 10) t.set_filter(compute_filter(t, spec));  // some nodes are out already
      const NodeId id = static_cast<NodeId>(rng() % t.size());
      if (rng() % 2) {
        remove_node(t, id);
        if (t.node(id).is_removed()) removed.push_back(id);
      } else {
        restore_node(t, id);
      }
      if (t.filter()) {
        ASSERT_NO_FATAL_FAILURE(check_consistent(t)) << "round " << round << " step " << step;
      }
    }
    for (int pass = 0; pass < 8; ++pass)
      for (auto it = removed.rbegin(); it != removed.rend(); ++it) restore_node(t, *it);
    ASSERT_NO_FATAL_FAILURE(check_consistent(t));
    const auto fresh = compute_filter(t, spec);
    EXPECT_EQ(fresh->marks, t.filter()->marks) << "round " << round;
    for (std::size_t i = 0; i < fresh->folders.size(); ++i) {
      ASSERT_EQ(fresh->folders[i].totals, t.filter()->folders[i].totals) << i;
      ASSERT_EQ(fresh->folders[i].newest, t.filter()->folders[i].newest) << i;
    }
  }
}

// A tree large enough to be split into tasks and ranges gives what a walk
// of its files gives.
TEST(Filter, TheParallelPassAgreesWithAWalk) {
  D root{"/big"};
  for (int d = 0; d < 6; ++d) {
    D sub{"part" + std::to_string(d)};
    for (int i = 0; i < 5000; ++i)
      sub.files.push_back({"f" + std::to_string(i) + (i % 3 ? ".jpg" : ".iso"), static_cast<std::uint64_t>(i), false, i});
    root.dirs.push_back(std::move(sub));
  }
  D wide{"wide"};
  for (int i = 0; i < 20000; ++i) wide.files.push_back({"w" + std::to_string(i) + ".iso", 1, false, 7});
  root.dirs.push_back(std::move(wide));
  Tree t = make_tree(root);
  t.set_filter(compute_filter(t, spec_of("*.iso", 0, 100)));
  ASSERT_NO_FATAL_FAILURE(check_consistent(t));
  std::uint64_t files = 0;
  for (int i = 100; i < 5000; ++i) files += i % 3 == 0;
  EXPECT_EQ(shown_files(t, 0), files * 6);
}

TEST(Filter, ArraysAreSizedToTheTree) {
  Tree t = sample();
  t.set_filter(compute_filter(t, spec_of("x")));
  EXPECT_EQ(t.filter()->marks.size(), t.size());
  // Five folders in the sample, and an id for each matching file of the largest-files index.
  EXPECT_EQ(t.filter()->by_size.size(), shown_files(t, 0));
  EXPECT_EQ(t.filter()->memory(), t.size() + 5 * sizeof(FilterSums) + t.filter()->by_size.capacity() * sizeof(NodeId));
  EXPECT_EQ(sizeof(Node), 32u);
}

// A file with two names counts once; when the name that carries its size
// goes, the other carries it, under the filter as in the tree.
TEST(Filter, HardLinkedNamesHandTheirSizeOver) {
  ScannedDir rec = to_record(D{"/r", {}, {D{"a", {{"h1", 100}, {"x", 5}}}, D{"b", {{"h2", 100}}}}});
  rec.subdirs[0].links.push_back({42, 0, 2});
  rec.subdirs[1].links.push_back({42, 0, 2});
  Tree t = build_tree(std::move(rec), "/r");
  // Ids: 0 /r, 1 a, 2 h1, 3 x, 4 b, 5 h2.
  t.set_filter(compute_filter(t, spec_of("h?")));
  EXPECT_EQ(shown_size(t, 0), 100u);
  EXPECT_EQ(shown_files(t, 0), 2u);
  EXPECT_EQ(shown_size(t, 1), 100u);
  remove_node(t, 1);
  ASSERT_NO_FATAL_FAILURE(check_consistent(t));
  EXPECT_EQ(shown_size(t, 0), 100u);
  EXPECT_EQ(shown_size(t, 4), 100u);
  restore_node(t, 1);
  ASSERT_NO_FATAL_FAILURE(check_consistent(t));
  EXPECT_EQ(shown_size(t, 1), 100u);
  EXPECT_EQ(shown_size(t, 4), 0u);
  EXPECT_EQ(shown_size(t, 0), 100u);
}

// In a subtree too big to walk, the largest matching files come from the
// filter's own copy of the largest-files index: the same files, in the same
// order, as every file of the subtree sorted by size would give.
// 20 folders of 2,500 files, every ninth an ISO image: past the size where
// the largest files are read off the size-ordered lists.
D big_sample() {
  D root{"/big"};
  for (int f = 0; f < 20; ++f) {
    D folder{"d" + std::to_string(f)};
    for (int i = 0; i < 2500; ++i)
      folder.files.push_back({"f" + std::to_string(i) + (i % 9 == 0 ? ".iso" : ".txt"),
                              static_cast<std::uint64_t>((i * 7919 + f * 104729) % 100000 + 1), false, 0});
    root.dirs.push_back(std::move(folder));
  }
  return root;
}

TEST(Filter, TheLargestMatchesOfABigSubtreeAreTheLargestFilesThatMatch) {
  Tree t = make_tree(big_sample());
  ASSERT_GT(t.size(), kLargestWalkNodes);
  t.set_filter(compute_filter(t, spec_of("*.iso")));
  remove_node(t, t.children(0)[3]);
  std::vector<std::pair<std::uint64_t, NodeId>> all;
  for (NodeId id = 0; id < t.size(); ++id) {
    bool attached = true;
    for (NodeId p = id; p != kNoNode; p = t.node(p).parent) attached = attached && !t.node(p).is_removed();
    if (attached && !t.node(id).is_folder() && t.name(id).ends_with(".iso")) all.emplace_back(t.node(id).size, id);
  }
  std::sort(all.begin(), all.end(), [](const auto& a, const auto& b) { return a.first != b.first ? a.first > b.first : a.second > b.second; });
  const auto largest = largest_files(t, 0, 100);
  ASSERT_EQ(largest.size(), 100u);
  for (std::size_t i = 0; i < largest.size(); ++i) EXPECT_EQ(largest[i].id, all[i].second) << i;
}

// Files put back after the filter was set, having been removed before it:
// one on its own and a folder of them, each by itself and together.
TEST(Filter, FilesPutBackAfterTheFilterWasSetAreAmongItsLargest) {
  for (const bool together : {false, true}) {
    D root = big_sample();
    root.dirs[2].files.push_back({"huge.iso", 5'000'000, false, 0});
    root.dirs[4].files.push_back({"large.iso", 4'000'000, false, 0});
    Tree t = make_tree(root);
    ASSERT_GT(t.size(), kLargestWalkNodes);
    NodeId huge = kNoNode, folder = kNoNode;  // d4 holds large.iso
    for (NodeId id = 0; id < t.size(); ++id) {
      if (t.name(id) == "huge.iso") huge = id;
      if (t.name(id) == "d4") folder = id;
    }
    ASSERT_NE(huge, kNoNode);
    ASSERT_NE(folder, kNoNode);
    remove_node(t, huge);
    remove_node(t, folder);
    t.set_filter(compute_filter(t, spec_of("*.iso")));
    ASSERT_TRUE(largest_files(t, 0, 3).empty() || largest_files(t, 0, 3)[0].size < 4'000'000);
    if (together) {
      const NodeId both[] = {folder, huge};
      restore_nodes(t, both);
    } else {
      restore_node(t, folder);
      restore_node(t, huge);
    }
    const auto largest = largest_files(t, 0, 3);
    ASSERT_EQ(largest.size(), 3u) << together;
    EXPECT_EQ(largest[0].id, huge) << together;
    EXPECT_EQ(t.name(largest[1].id), "large.iso") << together;
    EXPECT_LT(largest[2].size, 4'000'000u) << together;
    // A file and the folder above it put back together: the file is listed once.
    NodeId large = kNoNode;
    for (NodeId id : t.children(folder))
      if (t.name(id) == "large.iso") large = id;
    ASSERT_NE(large, kNoNode);
    remove_node(t, large);
    remove_node(t, folder);
    t.set_filter(compute_filter(t, spec_of("*.iso")));
    const NodeId nested[] = {folder, large};
    restore_nodes(t, nested);
    const auto once = largest_files(t, 0, 3);
    ASSERT_EQ(once.size(), 3u);
    EXPECT_EQ(once[1].id, large);
    EXPECT_NE(once[2].id, large);
    // Put back twice over (undone, removed and put back again), each file is listed once.
    remove_node(t, huge);
    restore_node(t, huge);
    const auto again = largest_files(t, 0, 3);
    ASSERT_EQ(again.size(), 3u);
    EXPECT_EQ(again[0].id, huge);
    EXPECT_NE(again[1].id, huge);
    check_consistent(t);
  }
}

TEST(Filter, AStopEndsThePassWithoutAStateAtAnyOfItsChecks) {
  // Folders that go in parallel, and a chain deeper than the parallel split
  // whose files are walked in one go, looking for a stop now and then. (The
  // checks are counted: no list here is long enough to be split in ranges,
  // whose number varies.)
  D root{"/big"};
  for (int d = 0; d < 4; ++d) {
    D sub{"part" + std::to_string(d)};
    for (int i = 0; i < 9000; ++i) sub.files.push_back({"f" + std::to_string(i) + ".iso", 1, false, i});
    root.dirs.push_back(std::move(sub));
  }
  D chain{"c0"};
  for (int i = 0; i < 12000; ++i) chain.files.push_back({"deep" + std::to_string(i) + ".iso", 1, false, 7});
  for (int level = 1; level < 60; ++level) chain = D{"c" + std::to_string(level), {}, {std::move(chain)}};
  root.dirs.push_back(std::move(chain));
  const Tree t = make_tree(root);

  std::atomic<int> asked{0};
  const auto counting = [&] {
    ++asked;
    return false;
  };
  const auto full = compute_filter(t, spec_of("*.iso"), counting);
  ASSERT_NE(full, nullptr);
  EXPECT_EQ(full->folders[t.node(0).folder].files, 4u * 9000 + 12000);
  const int checks = asked.load();
  ASSERT_GT(checks, 10);
  // A stop at the first check, at one in the middle and at the last: never a state.
  for (const int at : {1, checks / 2, checks}) {
    std::atomic<int> seen{0};
    EXPECT_EQ(compute_filter(t, spec_of("*.iso"), [&] { return ++seen >= at; }), nullptr) << at;
  }
}
