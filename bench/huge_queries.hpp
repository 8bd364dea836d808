#pragma once
// The bounded queries of the huge-tree benchmark, each timed at a few
// folders of the tree: one row per query, one column per folder, the median
// of a few runs in milliseconds (and the fastest), with a mark where the
// median passes the 2 ms that a bounded query may take.

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "ages.hpp"
#include "app/commands.hpp"
#include "child_order.hpp"
#include "queries.hpp"
#include "timing.hpp"
#include "tree.hpp"

namespace tallyroot::bench {

struct Place {
  std::string label;
  NodeId id = kNoNode;
};

struct Query {
  std::string name;
  bool cold_orders = false;  // empty the sorted-list cache before each run
  std::function<void(const Tree&, NodeId)> run;
};

inline std::vector<Query> bounded_queries(Commands& commands) {
  std::vector<Query> q;
  q.push_back({"item", false, [](const Tree& t, NodeId id) { (void)item_record(t, id); }});
  q.push_back({"view d5 1/600", false, [](const Tree& t, NodeId id) { (void)view_slice(t, id, 5, 1.0 / 600); }});
  q.push_back({"view d8 1/2000", false,
               [](const Tree& t, NodeId id) { (void)view_slice(t, id, kMaxViewDepth, kMinViewRatio); }});
  const std::pair<const char*, SortKey> keys[] = {
      {"size", SortKey::size}, {"name", SortKey::name}, {"files", SortKey::files}, {"modified", SortKey::modified}};
  for (auto [label, key] : keys) {
    for (bool descending : {true, false}) {
      for (bool cold : {true, false}) {
        std::string name = std::string("children ") + label + (descending ? " desc" : " asc") +
                           (cold ? " first" : " again");
        if (key == SortKey::size && descending && !cold) continue;  // the kept order: nothing to cache
        q.push_back({name, cold, [key, descending](const Tree& t, NodeId id) {
                       (void)children_page(t, id, 0, kMaxChildrenPage, key, descending);
                     }});
      }
    }
  }
  q.push_back({"children size desc p.50", false,
               [](const Tree& t, NodeId id) { (void)children_page(t, id, 50 * kMaxChildrenPage, kMaxChildrenPage); }});
  q.push_back({"largest 500", false,
               [](const Tree& t, NodeId id) { (void)largest_files(t, id, kMaxLargestFiles); }});
  q.push_back({"categories", false, [](const Tree& t, NodeId id) { (void)category_totals(t, id); }});
  q.push_back({"ages", false, [](const Tree& t, NodeId id) { (void)age_bands(t, id, 1'770'000'000); }});
  q.push_back({"crumbs", false, [](const Tree& t, NodeId id) { (void)crumb_trail(t, id); }});
  q.push_back({"path", false, [](const Tree& t, NodeId id) { (void)node_path(t, id); }});
  q.push_back({"matching files 10000 (command)", false, [&commands](const Tree&, NodeId id) {
                 Reply r = commands.call("get_matching_files", "{\"id\":" + std::to_string(id) + ",\"limit\":10000}");
                 if (!r.ok) std::fprintf(stderr, "get_matching_files: %s\n", r.text.c_str());
               }});
  return q;
}

// `only`, when set, picks the queries whose names start with it.
inline void print_queries(const char* title, Tree& tree, Commands& commands, const std::vector<Place>& places,
                          int reps, const std::string& only = {}) {
  std::printf("\n%s (ms, median of %d [fastest]; * over 2 ms)\n", title, reps);
  std::printf("  %-32s", "query");
  for (const Place& p : places) std::printf(" %22s", p.label.c_str());
  std::printf("\n");
  for (const Query& q : bounded_queries(commands)) {
    if (q.name.rfind(only, 0) != 0) continue;
    std::printf("  %-32s", q.name.c_str());
    for (const Place& p : places) {
      const Timed t = time_runs(
          reps, [&] { if (q.cold_orders) tree.orders().clear(); }, [&] { q.run(tree, p.id); });
      char cell[64];
      std::snprintf(cell, sizeof cell, "%9.3f [%8.3f]%s", t.median_ms, t.min_ms, t.median_ms > 2.0 ? "*" : " ");
      std::printf(" %22s", cell);
    }
    std::printf("\n");
    std::fflush(stdout);
  }
}

}  // namespace tallyroot::bench
