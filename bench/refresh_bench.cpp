// A folder refreshed in a larger tree against a scan of that folder alone
// (what `tallyroot scan FOLDER` walks), and the splice on its own, copying
// the tree (a reader still holds it) or changing it in place. The tree is
// written once per shape to a temporary folder: range(1) empty files in
// folders of kFilesPerFolder, half before and half after the refreshed
// folder, which holds range(0) files in folders of kFilesPerFolder.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "app/app_state.hpp"
#include "app/folder_refresh.hpp"
#include "largest_index.hpp"
#include "refresh.hpp"
#include "scanner.hpp"

namespace fs = std::filesystem;
using namespace tallyroot;

namespace {

constexpr int kFilesPerFolder = 500;

void fill(const fs::path& folder, int files) {
  for (int f = 0; f < files; f += kFilesPerFolder) {
    const fs::path sub = folder / ("d" + std::to_string(f / kFilesPerFolder));
    fs::create_directories(sub);
    for (int i = f; i < f + kFilesPerFolder && i < files; ++i) std::ofstream(sub / ("f" + std::to_string(i) + ".txt")) << i;
  }
}

// One tree for each shape, kept for the whole run.
struct Fixture {
  fs::path root;
  std::string target;
  Fixture(int target_files, int outside_files) {
    std::string pattern = (fs::temp_directory_path() / "tallyroot-refresh-bench-XXXXXX").string();
    root = ::mkdtemp(pattern.data());
    fill(root / "before", outside_files / 2);
    fill(root / "target", target_files);
    fill(root / "zafter", outside_files - outside_files / 2);
    target = (root / "target").string();
  }
  ~Fixture() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
};

Fixture& fixture(const benchmark::State& state) {
  static std::map<std::pair<int, int>, std::unique_ptr<Fixture>> all;
  const auto shape = std::make_pair(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  if (!all.count(shape)) {
    all.clear();  // one shape at a time on the disk
    all[shape] = std::make_unique<Fixture>(shape.first, shape.second);
  }
  return *all[shape];
}

Tree scan(const std::string& path) {
  ScanState state;
  ScanOutcome out = scan_path(path, state);
  if (out.status != ScanStatus::finished) std::abort();
  return std::move(*out.tree);
}

NodeId child(const Tree& t, NodeId folder, std::string_view name) {
  for (NodeId c : t.children(folder))
    if (t.name(c) == name) return c;
  std::abort();
}

void BM_ScanFolderAlone(benchmark::State& state) {
  Fixture& f = fixture(state);
  for (auto _ : state) benchmark::DoNotOptimize(scan(f.target).size());
}

void BM_RefreshFolderInTree(benchmark::State& state) {
  Fixture& f = fixture(state);
  AppState app;
  app.tree = std::make_shared<Tree>(scan(f.root.string()));
  app.tree_generation = 1;
  const NodeId id = child(*app.tree, 0, "target");
  state.counters["tree_nodes"] = static_cast<double>(app.tree->size());
  for (auto _ : state) {
    const RefreshOutcome out = refresh_folder(app, id, app.tree_generation);
    if (out.error) std::abort();
  }
}

void BM_SpliceOnly(benchmark::State& state) {
  Fixture& f = fixture(state);
  const Tree whole = scan(f.root.string());
  const NodeId id = child(whole, 0, "target");
  for (auto _ : state) {
    state.PauseTiming();
    Tree fresh = scan(f.target);
    state.ResumeTiming();
    SplicedTree out = splice_subtree(whole, id, std::move(fresh));
    benchmark::DoNotOptimize(out.tree.size());
    state.PauseTiming();
    out = {};  // the copy goes outside the timing
    state.ResumeTiming();
  }
}

void BM_SpliceInPlace(benchmark::State& state) {
  Fixture& f = fixture(state);
  Tree whole = scan(f.root.string());
  const NodeId id = child(whole, 0, "target");
  state.counters["tree_nodes"] = static_cast<double>(whole.size());
  for (auto _ : state) {
    state.PauseTiming();
    Tree fresh = scan(f.target);
    state.ResumeTiming();
    whole = std::move(splice_subtree(std::move(whole), id, std::move(fresh)).tree);
    benchmark::DoNotOptimize(whole.size());
  }
}

// Each shape's benchmarks one after another, so that each tree is written
// once and only one is on the disk at a time. The largest tree stays under a
// million files.
const bool registered = [] {
  const std::pair<int, int> shapes[] = {{1000, 100000}, {20000, 100000}, {1000, 990000}};
  for (const auto& [target, outside] : shapes) {
    for (const auto& [name, run] : {std::pair{"BM_ScanFolderAlone", &BM_ScanFolderAlone},
                                    std::pair{"BM_RefreshFolderInTree", &BM_RefreshFolderInTree},
                                    std::pair{"BM_SpliceOnly", &BM_SpliceOnly},
                                    std::pair{"BM_SpliceInPlace", &BM_SpliceInPlace}}) {
      benchmark::RegisterBenchmark(name, run)->Args({target, outside})->Unit(benchmark::kMillisecond)->UseRealTime();
    }
  }
  return true;
}();

}  // namespace
