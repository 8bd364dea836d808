// Splicing a subtree into a tree, against the tree built at once from the
// same records: ids run in pre-order, so the two must agree node for node,
// index for index, whether the splice copies the tree or changes it in place.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "child_order.hpp"
#include "filter.hpp"
#include "largest_index.hpp"
#include "refresh.hpp"
#include "removal.hpp"
#include "tree_fixture.hpp"

using namespace tallyroot;
using namespace tallyroot::testing;

namespace {

// Files named "=N..." are names of the linked file with inode N.
void add_links(ScannedDir& r, const D& d) {
  for (std::uint32_t i = 0; i < d.files.size(); ++i)
    if (d.files[i].name[0] == '=') r.links.push_back({std::stoull(d.files[i].name.substr(1)), i, 3});
  for (std::size_t i = 0; i < d.dirs.size(); ++i) add_links(r.subdirs[i], d.dirs[i]);
}

Tree build(const D& d) {
  ScannedDir r = to_record(d);
  add_links(r, d);
  return build_tree(std::move(r), d.name);
}

D random_dir(std::mt19937& rng, int depth, const std::string& name, int& files_left) {
  D d{name};
  d.modified = static_cast<std::int64_t>(rng() % 50);
  d.own = rng() % 6 == 0 ? rng() % 7 : 0;  // read from a file that has folder sizes
  const int files = static_cast<int>(rng() % 9);
  for (int i = 0; i < files && files_left > 0; ++i, --files_left) {
    const bool linked = rng() % 9 == 0;
    const std::string file = linked ? "=" + std::to_string(rng() % 4) + "-" + std::to_string(i)
                                    : "f" + std::to_string(i) + (rng() % 3 == 0 ? ".mp4" : ".txt");
    d.files.push_back({file, linked ? 64 : rng() % 30, false, static_cast<std::int64_t>(rng() % 100)});
  }
  const int dirs = depth > 0 ? static_cast<int>(rng() % 4) : 0;
  for (int i = 0; i < dirs; ++i) d.dirs.push_back(random_dir(rng, depth - 1, "d" + std::to_string(i), files_left));
  return d;
}

// The folders of `d` as paths of indexes into `dirs`, in pre-order.
void folder_paths(const D& d, std::vector<std::size_t>& at, std::vector<std::vector<std::size_t>>& out) {
  out.push_back(at);
  for (std::size_t i = 0; i < d.dirs.size(); ++i) {
    at.push_back(i);
    folder_paths(d.dirs[i], at, out);
    at.pop_back();
  }
}

D& folder_at(D& root, const std::vector<std::size_t>& path) {
  D* d = &root;
  for (std::size_t i : path) d = &d->dirs[i];
  return *d;
}

NodeId id_of(const Tree& t, const D& root, const std::vector<std::size_t>& path) {
  NodeId id = 0;
  const D* d = &root;
  for (std::size_t i : path) {
    id += 1 + static_cast<NodeId>(d->files.size());
    for (std::size_t k = 0; k < i; ++k) id += static_cast<NodeId>(subtree_end(t, id) - id);
    d = &d->dirs[i];
  }
  return id;
}

std::vector<NodeId> sorted(std::span<const NodeId> ids) {
  std::vector<NodeId> v(ids.begin(), ids.end());
  std::sort(v.begin(), v.end());
  return v;
}

void expect_same(const Tree& got, const Tree& want) {
  ASSERT_EQ(got.size(), want.size());
  ASSERT_EQ(got.folder_count(), want.folder_count());
  for (NodeId id = 0; id < want.size(); ++id) {
    SCOPED_TRACE(id);
    const Node &g = got.node(id), &w = want.node(id);
    ASSERT_EQ(got.name(id), want.name(id));
    ASSERT_EQ(g.parent, w.parent);
    ASSERT_EQ(g.size, w.size);
    // A folder that held links before keeps the mark: it only asks for a look.
    ASSERT_EQ(g.flags & ~kHoldsLinks, w.flags & ~kHoldsLinks);
    if (w.flags & kHoldsLinks) {
      ASSERT_TRUE(g.flags & kHoldsLinks);
    }
    ASSERT_EQ(g.category, w.category);
    ASSERT_EQ(got.files(id), want.files(id));
    ASSERT_EQ(got.modified(id), want.modified(id));
    ASSERT_EQ(got.totals(id), want.totals(id));
    ASSERT_EQ(got.other_size(id), want.other_size(id));
    if (g.is_folder()) {
      ASSERT_EQ(g.folder, w.folder);
    }
    // Equal sizes may keep another order among themselves.
    ASSERT_EQ(sorted(got.children(id)), sorted(want.children(id)));
    const auto kids = got.children(id);
    ASSERT_TRUE(std::is_sorted(kids.begin(), kids.end(), [&](NodeId a, NodeId b) { return got.node(a).size > got.node(b).size; }));
    const LinkedName* gl = got.linked(id);
    const LinkedName* wl = want.linked(id);
    ASSERT_EQ(gl != nullptr, wl != nullptr);
    if (gl) {
      ASSERT_EQ(std::tie(gl->inode, gl->carries, gl->size), std::tie(wl->inode, wl->carries, wl->size));
    }
  }
  const auto gf = got.files_by_size(), wf = want.files_by_size();
  ASSERT_EQ(std::vector<NodeId>(gf.begin(), gf.end()), std::vector<NodeId>(wf.begin(), wf.end()));
  ASSERT_EQ(got.linked_names().size(), want.linked_names().size());
  ASSERT_EQ(got.filter() != nullptr, want.filter() != nullptr);
  if (!got.filter()) return;
  const FilterState &g = *got.filter(), &w = *want.filter();
  ASSERT_EQ(g.marks, w.marks);
  ASSERT_EQ(g.by_size, w.by_size);
  ASSERT_EQ(g.folders.size(), w.folders.size());
  for (std::size_t k = 0; k < w.folders.size(); ++k) {
    SCOPED_TRACE(k);
    ASSERT_EQ(g.folders[k].totals, w.folders[k].totals);
    ASSERT_EQ(g.folders[k].files, w.folders[k].files);
    ASSERT_EQ(g.folders[k].newest, w.folders[k].newest);
  }
}

std::vector<FilterSpec> filters() {
  std::vector<FilterSpec> out(5);
  out[1].categories = 1u << static_cast<unsigned>(Category::media);
  out[2].name = "d1";  // matches whole folders, and the files below them
  out[3].min_size = 20;
  out[4].name = "*.txt";
  out[4].modified_after = 30;
  return out;
}

}  // namespace

// Random trees, a random folder of each replaced by a random subtree, under
// each filter, with a node outside the folder removed beforehand or not.
TEST(Splice, EqualsTheTreeBuiltAtOnce) {
  std::mt19937 rng(20261220);
  const auto specs = filters();
  for (int round = 0; round < 240; ++round) {
    SCOPED_TRACE(round);
    int budget = 120;
    D root = random_dir(rng, 4, "/r", budget);
    std::vector<std::size_t> at;
    std::vector<std::vector<std::size_t>> paths;
    folder_paths(root, at, paths);
    const auto path = paths[rng() % paths.size()];
    int fresh_budget = static_cast<int>(rng() % 3 == 0 ? rng() % 4 : rng() % 150);
    D fresh = random_dir(rng, 3, "unused", fresh_budget);
    D combined = root;
    D& target = folder_at(combined, path);
    target.files = fresh.files;
    target.dirs = fresh.dirs;
    target.modified = fresh.modified;
    target.own = fresh.own;
    const FilterSpec& spec = specs[round % specs.size()];
    const bool in_place = round % 2 == 1;

    Tree old = build(root);
    Tree want = build(combined);
    const NodeId folder = id_of(old, root, path);
    // A node before or after the folder, neither above nor below it.
    NodeId gone = kNoNode;
    if (round % 3 != 0) {
      const NodeId end = subtree_end(old, folder);
      std::vector<NodeId> outside;
      for (NodeId id = 1; id < old.size(); ++id) {
        bool above = false;
        for (NodeId a = old.node(folder).parent; a != kNoNode; a = old.node(a).parent) above = above || a == id;
        if (!above && id != folder && (id < folder || id >= end)) outside.push_back(id);
      }
      if (!outside.empty()) gone = outside[rng() % outside.size()];
    }
    if (gone != kNoNode) remove_node(old, gone);
    if (!spec.empty()) old.set_filter(compute_filter(old, spec));
    const std::uint64_t old_root = old.node(0).size;

    SplicedTree spliced = in_place ? splice_subtree(std::move(old), folder, build(fresh))
                                   : splice_subtree(old, folder, build(fresh));
    if (!in_place) {
      EXPECT_EQ(old.node(0).size, old_root);
    }
    EXPECT_EQ(spliced.splice.folder, folder);
    EXPECT_EQ(spliced.splice.new_end, subtree_end(want, folder));
    if (gone != kNoNode) {
      const NodeId moved = spliced.splice.moved(gone);
      ASSERT_TRUE(spliced.tree.node(moved).is_removed());
      remove_node(want, moved);
    }
    if (!spec.empty()) want.set_filter(compute_filter(want, spec));
    expect_same(spliced.tree, want);
  }
}

// Folders outside the refreshed one keep their cached orders, at their moved
// ids; the folders above it, whose children changed, lose theirs.
TEST(Splice, KeepsTheOrdersOfFoldersOutside) {
  const D root{"/r", {}, {D{"a", {{"x", 1}, {"y", 2}}}, D{"t", {{"old", 5}}, {D{"in", {{"z", 1}}}}}, D{"b", {{"w", 3}, {"v", 4}}}}};
  for (const bool in_place : {false, true}) {
    SCOPED_TRACE(in_place);
    Tree old = build(root);
    const NodeId a = 1, t = 4, b = subtree_end(old, t);
    auto list = [&](NodeId folder) {
      const auto kids = old.children(folder);
      return std::make_shared<const std::vector<NodeId>>(kids.begin(), kids.end());
    };
    old.orders().keep(a, SortKey::name, list(a));
    old.orders().keep(b, SortKey::name, list(b));
    old.orders().keep(0, SortKey::name, list(0));
    old.orders().keep(t, SortKey::name, list(t));
    const D fresh{"", {{"n1", 7}, {"n2", 8}, {"n3", 9}}};
    SplicedTree s = in_place ? splice_subtree(std::move(old), t, build(fresh)) : splice_subtree(old, t, build(fresh));
    const Tree& n = s.tree;
    ASSERT_TRUE(n.orders().find(a, SortKey::name));
    const NodeId moved_b = s.splice.moved(b);
    ASSERT_EQ(n.name(moved_b), "b");
    const auto kept = n.orders().find(moved_b, SortKey::name);
    ASSERT_TRUE(kept);
    EXPECT_EQ(sorted(*kept), sorted(n.children(moved_b)));
    EXPECT_FALSE(n.orders().find(0, SortKey::name));
    EXPECT_FALSE(n.orders().find(t, SortKey::name));
  }
}

// The index merge, by bisection (few fresh ids among many kept) and by one
// pass, into a new array and in place, with ties broken by id.
TEST(Splice, MergesTheIndexWithoutASort) {
  std::mt19937 rng(7);
  for (const std::size_t fresh_count : {0u, 1u, 3u, 40u, 400u}) {
    for (const bool in_place : {false, true}) {
      SCOPED_TRACE(::testing::Message() << fresh_count << (in_place ? " in place" : " copied"));
      // Old ids: 0..599 with a subtree [200, 260) replaced by fresh_count ids.
      const NodeId first = 200, end = 260;
      const std::int64_t shift = static_cast<std::int64_t>(fresh_count) - (end - first);
      std::vector<Node> nodes(600 + fresh_count);
      for (Node& node : nodes) node.size = rng() % 20 + 1;
      auto larger = [&](NodeId x, NodeId y) { return nodes[x].size != nodes[y].size ? nodes[x].size > nodes[y].size : x > y; };
      // The old array holds old ids; sizes are read by new id, so the old
      // ids' sizes are the moved ones'.
      std::vector<NodeId> old_ids;
      for (NodeId id = 0; id < 600; ++id)
        if (id < first || id >= end) old_ids.push_back(id);
      std::vector<NodeId> from;
      for (NodeId id : old_ids) from.push_back(id);
      auto new_id = [&](NodeId id) { return id >= end ? static_cast<NodeId>(id + shift) : id; };
      std::sort(from.begin(), from.end(), [&](NodeId x, NodeId y) { return larger(new_id(x), new_id(y)); });
      for (NodeId id = first; id < end; ++id) from.insert(from.begin() + static_cast<std::ptrdiff_t>(rng() % from.size()), id);
      std::vector<NodeId> fresh;
      for (std::size_t i = 0; i < fresh_count; ++i) fresh.push_back(first + static_cast<NodeId>(i));
      std::sort(fresh.begin(), fresh.end(), larger);
      std::vector<NodeId> want;
      for (NodeId id : old_ids) want.push_back(new_id(id));
      want.insert(want.end(), fresh.begin(), fresh.end());
      std::sort(want.begin(), want.end(), larger);
      std::vector<NodeId> out;
      if (in_place) {
        merge_into_index(from, from, first, end, shift, fresh, nodes.data());
        out = from;
      } else {
        merge_into_index(out, from, first, end, shift, fresh, nodes.data());
      }
      EXPECT_EQ(out, want);
    }
  }
}
