// The filter's pass, the sorted child lists and the age bands on synthetic
// in-memory trees: the 5,000,000-node tree of the core benchmarks and one
// folder of 1,000,000 files.

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <string>

#include "ages.hpp"
#include "child_order.hpp"
#include "filter.hpp"
#include "queries.hpp"
#include "tree.hpp"

#include "synthetic_records.hpp"

using namespace tallyroot;

namespace {

// About 5,000,000 nodes: 6 levels of fanout 6 (55,987 folders) with 88 files each.
Tree& big_tree() {
  static Tree tree = [] {
    std::mt19937_64 rng(7);
    return build_tree(bench::synthetic_records(rng, 6, 6, 88), "/bench");
  }();
  return tree;
}

// One folder holding 1,000,000 files with random names, sizes and times.
Tree& wide_tree() {
  static Tree tree = [] {
    std::mt19937_64 rng(11);
    ScannedDir d;
    std::string names;
    for (int i = 0; i < 1'000'000; ++i) {
      const std::string n = "file" + std::to_string(rng() % 10'000'000) + ".dat";
      d.files.emplace_back(rng() % (1u << 24), static_cast<std::int64_t>(1'500'000'000 + rng() % 200'000'000),
                           static_cast<std::uint16_t>(n.size()), false);
      names += n;
    }
    d.names.reset(new char[names.size()]);
    std::memcpy(d.names.get(), names.data(), names.size());
    return build_tree(std::move(d), "/wide");
  }();
  return tree;
}

FilterSpec spec_for(int which) {
  FilterSpec s;
  switch (which) {
    case 0: s.name = "report"; break;                               // substring
    case 1: s.name = "*.iso"; break;                                // glob, few matches
    case 2: s.name = "*.JPG"; break;                                // glob, many matches
    case 3: s.name = "dir3"; break;                                 // folder names take subtrees
    case 4: s.categories = 1u << 1; s.min_size = 1u << 20; break;   // images of 1 MiB and more
    case 5: s.modified_after = 1'600'000'000; break;                // dates alone
  }
  return s;
}

const char* kSpecNames[] = {"substring", "glob_few", "glob_many", "folder_name", "category_size", "date"};

void BM_SetFilter(benchmark::State& state) {
  Tree& t = big_tree();
  const FilterSpec spec = spec_for(static_cast<int>(state.range(0)));
  state.SetLabel(kSpecNames[state.range(0)]);
  std::size_t memory = 0;
  for (auto _ : state) {
    auto f = compute_filter(t, spec);
    memory = f->memory();
    benchmark::DoNotOptimize(f);
  }
  state.counters["arrays_MiB"] = static_cast<double>(memory) / (1 << 20);
  state.counters["nodes"] = static_cast<double>(t.size());
}
BENCHMARK(BM_SetFilter)->DenseRange(0, 5)->Unit(benchmark::kMillisecond)->UseRealTime();

// The pass over one folder of 1,000,000 files, whose list is in its own order.
void BM_SetFilterWide(benchmark::State& state) {
  Tree& t = wide_tree();
  const FilterSpec spec = spec_for(static_cast<int>(state.range(0)));
  state.SetLabel(kSpecNames[state.range(0)]);
  for (auto _ : state) benchmark::DoNotOptimize(compute_filter(t, spec));
}
BENCHMARK(BM_SetFilterWide)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The first page of a 1,000,000-child folder by each key: `cold` sorts
// (the cache is emptied each time), warm reads the kept order.
void BM_ChildrenFirstPage(benchmark::State& state) {
  Tree& t = wide_tree();
  const auto key = static_cast<SortKey>(state.range(0));
  const bool cold = state.range(1) != 0;
  for (auto _ : state) {
    if (cold) t.orders().clear();
    benchmark::DoNotOptimize(children_page(t, 0, 0, 100, key, natural_descending(key)));
  }
  static const char* keys[] = {"size", "name", "files", "modified"};
  state.SetLabel(std::string(keys[state.range(0)]) + (cold ? " sort" : " kept"));
}
BENCHMARK(BM_ChildrenFirstPage)
    ->ArgsProduct({{0, 1, 2, 3}, {1, 0}})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

// A page deep in the list, in the other direction, from the kept order.
void BM_ChildrenDeepPageKept(benchmark::State& state) {
  Tree& t = wide_tree();
  for (auto _ : state) benchmark::DoNotOptimize(children_page(t, 0, 600'000, 2000, SortKey::name, true));
}
BENCHMARK(BM_ChildrenDeepPageKept)->Unit(benchmark::kMicrosecond);

// The age bands of the whole big tree, without and with a filter.
void BM_AgesRoot(benchmark::State& state) {
  Tree& t = big_tree();
  if (state.range(0)) t.set_filter(compute_filter(t, spec_for(2)));
  for (auto _ : state) benchmark::DoNotOptimize(age_bands(t, 0, 1'800'000'000));
  t.set_filter(nullptr);
}
BENCHMARK(BM_AgesRoot)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The view of the root under a filter (children sorted by matching size).
void BM_FilteredViewRoot(benchmark::State& state) {
  Tree& t = big_tree();
  t.set_filter(compute_filter(t, spec_for(2)));
  for (auto _ : state) benchmark::DoNotOptimize(view_slice(t, 0, 5, 0.0016));
  t.set_filter(nullptr);
}
BENCHMARK(BM_FilteredViewRoot)->Unit(benchmark::kMillisecond);

// The first answers of the results screen after a filter change, at the
// root: the largest files (the index read for matches only) and the
// category totals, for a filter of few and of many matches.
void BM_FilteredLargestRoot(benchmark::State& state) {
  Tree& t = big_tree();
  t.set_filter(compute_filter(t, spec_for(static_cast<int>(state.range(0)))));
  state.SetLabel(kSpecNames[state.range(0)]);
  for (auto _ : state) benchmark::DoNotOptimize(largest_files(t, 0, 50));
  t.set_filter(nullptr);
}
BENCHMARK(BM_FilteredLargestRoot)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond);

}  // namespace
