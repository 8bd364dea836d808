// A folder refreshed in a larger tree against a scan of that folder alone
// (what `tallyroot scan FOLDER` walks), and the splice on its own. The tree
// is written once to a temporary folder: kOutsideFolders folders of
// kFilesPerFolder empty files beside the refreshed folder, which holds
// range(0) files in folders of kFilesPerFolder.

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

constexpr int kOutsideFolders = 200;
constexpr int kFilesPerFolder = 500;

void fill(const fs::path& folder, int files) {
  for (int f = 0; f < files; f += kFilesPerFolder) {
    const fs::path sub = folder / ("d" + std::to_string(f / kFilesPerFolder));
    fs::create_directories(sub);
    for (int i = f; i < f + kFilesPerFolder && i < files; ++i) std::ofstream(sub / ("f" + std::to_string(i) + ".txt")) << i;
  }
}

// One tree for each size of the refreshed folder, kept for the whole run.
struct Fixture {
  fs::path root;
  std::string target;
  explicit Fixture(int target_files) {
    std::string pattern = (fs::temp_directory_path() / "tallyroot-refresh-bench-XXXXXX").string();
    root = ::mkdtemp(pattern.data());
    fill(root / "before", kOutsideFolders / 2 * kFilesPerFolder);
    fill(root / "target", target_files);
    fill(root / "zafter", kOutsideFolders / 2 * kFilesPerFolder);
    target = (root / "target").string();
  }
  ~Fixture() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
};

Fixture& fixture(int target_files) {
  static std::map<int, std::unique_ptr<Fixture>> all;
  auto& f = all[target_files];
  if (!f) f = std::make_unique<Fixture>(target_files);
  return *f;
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
  Fixture& f = fixture(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(scan(f.target).size());
}

void BM_RefreshFolderInTree(benchmark::State& state) {
  Fixture& f = fixture(static_cast<int>(state.range(0)));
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
  Fixture& f = fixture(static_cast<int>(state.range(0)));
  const Tree whole = scan(f.root.string());
  const NodeId id = child(whole, 0, "target");
  for (auto _ : state) {
    state.PauseTiming();
    Tree fresh = scan(f.target);
    state.ResumeTiming();
    SplicedTree out = splice_subtree(whole, id, std::move(fresh));
    benchmark::DoNotOptimize(out.tree.size());
  }
}

}  // namespace

BENCHMARK(BM_ScanFolderAlone)->Arg(1000)->Arg(20000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RefreshFolderInTree)->Arg(1000)->Arg(20000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SpliceOnly)->Arg(1000)->Arg(20000)->Unit(benchmark::kMillisecond)->UseRealTime();
