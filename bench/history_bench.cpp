// History benchmarks: the size and cost of a snapshot of a 5,000,000-node
// tree, comparing a tree with one, and the time from start_scan to scan-done
// with and without snapshots being saved.

#include <benchmark/benchmark.h>

#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <random>
#include <string>

#include "app/commands.hpp"
#include "app/history.hpp"
#include "app/history_compare.hpp"
#include "scanner.hpp"
#include "app/snapshot_format.hpp"

#include "synthetic_records.hpp"

using namespace tallyroot;

namespace {

using bench::synthetic_records;

// 0: about 5,000,000 nodes in 55,987 folders (6 levels of fanout 6, 88 files
// of up to 16 MiB each), the scan core's benchmark tree.
// 1: about 4,800,000 nodes of which 960,800 are folders (7 levels of fanout 7,
// 4 files of up to 2 MiB each): far more folders above the threshold than a
// snapshot keeps.
Tree make(int shape) {
  std::mt19937_64 rng(7);
  if (shape == 0) return build_tree(synthetic_records(rng, 6, 6, 88, 1u << 24), "/bench");
  return build_tree(synthetic_records(rng, 7, 7, 4, 1u << 21), "/bench");
}

const Tree& tree(int shape) {
  static Tree trees[2] = {make(0), make(1)};
  return trees[shape];
}

SnapshotHeader header_of(const Tree& t) {
  SnapshotHeader h;
  h.root = std::string(t.name(0));
  h.size = t.node(0).size;
  h.files = t.files(0);
  return h;
}

// The part of a save that holds the tree's shared lock.
void BM_EncodeFolders(benchmark::State& state) {
  const Tree& t = tree(static_cast<int>(state.range(0)));
  SnapshotBody body;
  for (auto _ : state) body = encode_folders(t);
  state.counters["nodes"] = static_cast<double>(t.size());
  state.counters["kept"] = body.folders;
  state.counters["raw_MB"] = static_cast<double>(body.raw.size()) / 1e6;
}
BENCHMARK(BM_EncodeFolders)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The rest, off the lock: the file's bytes, compressed or not.
void BM_WriteSnapshot(benchmark::State& state) {
  const Tree& t = tree(static_cast<int>(state.range(0)));
  const SnapshotBody body = encode_folders(t);
  const bool compress = state.range(1) != 0;
  std::string file;
  for (auto _ : state) file = write_snapshot(header_of(t), body, compress);
  state.counters["file_MB"] = static_cast<double>(file.size()) / 1e6;
}
BENCHMARK(BM_WriteSnapshot)->Args({0, 0})->Args({0, 1})->Args({1, 0})->Args({1, 1})->Unit(benchmark::kMillisecond);

// Reading a snapshot back: checks, unpacking and the folder records.
void BM_ReadSnapshot(benchmark::State& state) {
  const Tree& t = tree(static_cast<int>(state.range(0)));
  const std::string file = write_snapshot(header_of(t), encode_folders(t));
  std::size_t folders = 0;
  for (auto _ : state) {
    folders = read_snapshot(file).snapshot->folders.size();
    benchmark::DoNotOptimize(folders);
  }
  state.counters["file_MB"] = static_cast<double>(file.size()) / 1e6;
  state.counters["folders"] = static_cast<double>(folders);
}
BENCHMARK(BM_ReadSnapshot)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// compare_snapshot (read, decompress, match) and one get_growth on top.
void BM_CompareAndGrowth(benchmark::State& state) {
  const Tree& t = tree(static_cast<int>(state.range(0)));
  const std::string file = write_snapshot(header_of(t), encode_folders(t));
  std::size_t listed = 0;
  for (auto _ : state) {
    Baseline b;
    b.snapshot = std::move(*read_snapshot(file).snapshot);
    match_baseline(t, b);
    Growth g = growth_since(t, b, 50);
    listed = g.grew.size() + g.shrank.size();
    benchmark::DoNotOptimize(listed);
  }
}
BENCHMARK(BM_CompareAndGrowth)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

class DoneSink : public EventSink {
 public:
  void emit(std::string_view event, std::string) override {
    if (event != "scan-done" && event != "scan-error") return;
    std::lock_guard lock(mutex_);
    ++closed_;
    changed_.notify_all();
  }
  void wait(std::uint64_t count) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return closed_ >= count; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::uint64_t closed_ = 0;
};

// From start_scan to scan-done for a scan that yields the 5,000,000-node tree
// (built by the substituted scan, the same work either way), without (0) and
// with (1) the snapshot being saved. The save itself is waited for outside
// the timing.
void BM_UntilScanDone(benchmark::State& state) {
  const bool history = state.range(0) != 0;
  const std::string data = std::filesystem::temp_directory_path() / "tallyroot-history-bench";
  auto app = std::make_shared<AppState>();
  app->scan = [](const std::string&, ScanState&) { return ScanOutcome{ScanStatus::finished, make(0)}; };
  auto sink = std::make_shared<DoneSink>();
  Commands commands(app, sink, HostFacilities{nullptr, history ? data : std::string()});
  std::uint64_t scans = 0;
  for (auto _ : state) {
    commands.call("start_scan", R"({"path":"/bench"})");
    sink->wait(++scans);
    state.PauseTiming();
    app->threads.wait_idle(std::chrono::minutes(5));
    if (app->history) app->history->wait_saved(std::chrono::minutes(5));
    state.ResumeTiming();
  }
  std::error_code ec;
  std::filesystem::remove_all(data, ec);
}
BENCHMARK(BM_UntilScanDone)->Arg(0)->Arg(1)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
