// Scan core benchmarks: classifier, tree build, queries and removal on
// synthetic in-memory trees (no file system involved).

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "category.hpp"
#include "largest_index.hpp"
#include "queries.hpp"
#include "removal.hpp"
#include "scanner.hpp"
#include "tree.hpp"

#include "synthetic_records.hpp"

using namespace tallyroot;

namespace {

using bench::synthetic_records;

// About 5,000,000 nodes: 6 levels of fanout 6 (55,987 folders) with 88 files each.
Tree& big_tree() {
  static Tree tree = [] {
    std::mt19937_64 rng(7);
    return build_tree(synthetic_records(rng, 6, 6, 88), "/bench");
  }();
  return tree;
}

// Real file names in the order a scan meets them (folder by folder), taken from
// /usr when it can be scanned: neighbours tend to share extensions, as on any disk.
// Kept back to back in one buffer, as the tree keeps them.
const std::vector<std::string_view>& real_names() {
  static std::string buffer;
  static std::vector<std::string_view> names = [] {
    std::vector<std::pair<std::size_t, std::size_t>> spans;
    ScanState state;
    ScanOutcome o = scan_path("/usr", state);
    if (o.tree)
      for (NodeId id = 0; id < o.tree->size() && spans.size() < 100000; ++id)
        if (!o.tree->node(id).is_folder()) {
          spans.push_back({buffer.size(), o.tree->name(id).size()});
          buffer += o.tree->name(id);
        }
    std::vector<std::string_view> out;
    for (auto [at, len] : spans) out.emplace_back(buffer.data() + at, len);
    return out;
  }();
  return names;
}

// Names drawn at random from a small list: every call is a fresh guess for the
// branch predictor, the worst case.
void BM_ClassifyNameRandom(benchmark::State& state) {
  std::vector<std::string> names;
  std::mt19937 rng(1);
  for (int i = 0; i < 4096; ++i) names.push_back(bench::kSampleNames[rng() % std::size(bench::kSampleNames)]);
  std::size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(classify_name(names[i++ & 4095]));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ClassifyNameRandom);

void BM_ClassifyNameUsr(benchmark::State& state) {
  const auto& names = real_names();
  if (names.empty()) {
    state.SkipWithError("no names under /usr");
    return;
  }
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(classify_name(names[i]));
    if (++i == names.size()) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["names"] = static_cast<double>(names.size());
}
BENCHMARK(BM_ClassifyNameUsr);

void BM_BuildTree(benchmark::State& state) {
  std::size_t nodes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::mt19937_64 rng(7);
    ScannedDir rec = synthetic_records(rng, 5, 6, 88);  // about 830,000 nodes
    state.ResumeTiming();
    Tree t = build_tree(std::move(rec), "/bench");
    nodes = t.size();
    state.PauseTiming();
    { Tree gone = std::move(t); }
    state.ResumeTiming();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * nodes));
  state.counters["nodes"] = static_cast<double>(nodes);
}
BENCHMARK(BM_BuildTree)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ViewSliceRoot(benchmark::State& state) {
  Tree& t = big_tree();
  for (auto _ : state) benchmark::DoNotOptimize(view_slice(t, 0, 5, 1.0 / 600));
  state.counters["nodes"] = static_cast<double>(t.size());
}
BENCHMARK(BM_ViewSliceRoot)->Unit(benchmark::kMicrosecond);

// A folder of the big tree `depth` levels below the root, following the
// first child folder: depth 1 holds about 830,000 nodes, 2 about 140,000,
// 5 about 620.
NodeId folder_at_depth(const Tree& t, int depth) {
  NodeId at = 0;
  for (int i = 0; i < depth; ++i)
    for (NodeId c : t.children(at))
      if (t.node(c).is_folder()) {
        at = c;
        break;
      }
  return at;
}

// get_largest's query (500 files) at the root (depth 0) and at folders below it.
void BM_LargestFiles(benchmark::State& state) {
  Tree& t = big_tree();
  const NodeId at = folder_at_depth(t, static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(largest_files(t, at, 500));
  state.counters["subtree_nodes"] = static_cast<double>(subtree_end(t, at) - at);
}
BENCHMARK(BM_LargestFiles)->ArgName("depth")->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Arg(5)->Unit(benchmark::kMicrosecond);

// The same folders answered by walking their whole subtree, for comparison.
void BM_LargestFilesWalk(benchmark::State& state) {
  Tree& t = big_tree();
  const NodeId at = folder_at_depth(t, static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(largest_by_walk(t, at, 500));
  state.counters["subtree_nodes"] = static_cast<double>(subtree_end(t, at) - at);
}
BENCHMARK(BM_LargestFilesWalk)->ArgName("depth")->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Arg(5)->Unit(benchmark::kMicrosecond);

// The root's answer when the hundred largest files of the tree were removed.
void BM_LargestFilesRootAfterRemovals(benchmark::State& state) {
  std::mt19937_64 rng(7);
  Tree t = build_tree(synthetic_records(rng, 6, 6, 88), "/bench");
  const auto files = t.files_by_size();
  const std::vector<NodeId> gone(files.begin(), files.begin() + 100);
  for (NodeId id : gone) remove_node(t, id);
  for (auto _ : state) benchmark::DoNotOptimize(largest_files(t, 0, 500));
}
BENCHMARK(BM_LargestFilesRootAfterRemovals)->Unit(benchmark::kMicrosecond);

// Building the array of files by size for the big tree, alone.
void BM_IndexFilesBySize(benchmark::State& state) {
  Tree& t = big_tree();
  for (auto _ : state) index_files_by_size(t);
  state.counters["files"] = static_cast<double>(t.files_by_size().size());
}
BENCHMARK(BM_IndexFilesBySize)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RemoveRestoreDepth10(benchmark::State& state) {
  std::mt19937_64 rng(3);
  Tree t = build_tree(synthetic_records(rng, 10, 2, 20), "/bench");  // depth-10 chains of folders
  NodeId deepest = 0;
  for (NodeId id = 0; id < t.size(); ++id)
    if (!t.node(id).is_folder() && crumb_trail(t, id).size() == 12) {
      deepest = id;
      break;
    }
  for (auto _ : state) {
    remove_node(t, deepest);
    restore_node(t, deepest);
  }
}
BENCHMARK(BM_RemoveRestoreDepth10);

}  // namespace

namespace {
// One name over and over: the classifier's own cost, with nothing to predict.
void BM_ClassifyNameSame(benchmark::State& state) {
  std::string name = "IMG_2041.JPG";
  for (auto _ : state) {
    benchmark::DoNotOptimize(name);
    benchmark::DoNotOptimize(classify_name(name));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ClassifyNameSame);
}  // namespace
