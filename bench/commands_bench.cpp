// The two largest answers of the command surface on a tree of 5,000,000
// nodes: get_view of the root (depth 5, ratio 1/600) and get_children with
// limit 2000. For each, the time the tree's read lock is held (the query; the
// command holds the lock for exactly that), the encoding that follows after
// the lock is released, and the whole command as the page calls it.

#include <benchmark/benchmark.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include <cstdint>
#include <memory>
#include <shared_mutex>
#include <string>

#include "app/commands.hpp"
#include "queries.hpp"
#include "scanned.hpp"
#include "app/wire.hpp"
#include "splitmix.hpp"

namespace {

using namespace tallyroot;

using tallyroot::bench::Rng;

const char* const kExts[] = {".jpg", ".png", ".mp4", ".txt", ".pdf", ".zip", ".so", ".dat"};

// A folder of `files` files and the given fan-out of subfolders below it.
ScannedDir make_dir(Rng& rng, const std::vector<unsigned>& fanout, std::size_t level, unsigned files) {
  ScannedDir d;
  std::string names;
  for (unsigned i = 0; i < files; ++i) {
    const std::string name = "file" + std::to_string(i) + kExts[rng.next() % 8];
    const std::uint64_t size = (rng.next() % 100 == 0) ? rng.next() % (1u << 30) : rng.next() % (1u << 20);
    d.files.emplace_back(size, 1700000000, static_cast<std::uint16_t>(name.size()), false);
    names += name;
  }
  if (level < fanout.size()) {
    for (unsigned i = 0; i < fanout[level]; ++i) {
      const unsigned leaf_files = level + 1 == fanout.size() ? 99 : 2;
      ScannedDir sub = make_dir(rng, fanout, level + 1, leaf_files);
      const std::string name = "folder" + std::to_string(i);
      sub.name_offset = static_cast<std::uint32_t>(names.size());
      sub.name_length = static_cast<std::uint16_t>(name.size());
      names += name;
      d.subdirs.push_back(std::move(sub));
    }
  }
  d.names.reset(new char[names.size()]);
  names.copy(d.names.get(), names.size());
  return d;
}

struct Fixture {
  std::shared_ptr<AppState> app = std::make_shared<AppState>();
  std::unique_ptr<Commands> commands;
  NodeId flat = kNoNode;  // a folder with 3000 files
  std::size_t nodes = 0;

  Fixture() {
    Rng rng{42};
    // 20 x 20 x 25 x 5 = 50,000 leaf folders of 99 files each, plus the
    // folders above them, plus one flat folder: about 5,000,000 nodes.
    ScannedDir root = make_dir(rng, {20, 20, 25, 5}, 0, 10);
    ScannedDir flat_dir = make_dir(rng, {}, 0, 3000);
    // Append the flat folder's name to the root's name buffer.
    std::size_t used = 0;
    for (const auto& f : root.files) used += f.name_length();
    for (const auto& s : root.subdirs) used += s.name_length;
    std::unique_ptr<char[]> grown(new char[used + 4]);
    std::copy(root.names.get(), root.names.get() + used, grown.get());
    std::copy_n("flat", 4, grown.get() + used);
    root.names = std::move(grown);
    flat_dir.name_offset = static_cast<std::uint32_t>(used);
    flat_dir.name_length = 4;
    root.subdirs.push_back(std::move(flat_dir));
    Tree tree = build_tree(std::move(root), "/bench");
    nodes = tree.size();
    for (NodeId c : tree.children(0)) {
      if (tree.name(c) == "flat") flat = c;
    }
    install_tree(*app, std::move(tree), 0);
    commands = std::make_unique<Commands>(app, nullptr, HostFacilities{});
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

constexpr double kRatio = 1.0 / 600.0;

void BM_GetViewLockHeld(benchmark::State& state) {
  Fixture& f = fixture();
  std::size_t included = 0;
  for (auto _ : state) {
    std::shared_lock lock(f.app->tree_mutex);
    auto view = view_slice(*f.app->tree, 0, 5, kRatio);
    lock.unlock();
    benchmark::DoNotOptimize(view);
    state.PauseTiming();
    std::vector<const ViewNode*> stack{&*view};
    included = 0;
    while (!stack.empty()) {
      const ViewNode* v = stack.back();
      stack.pop_back();
      ++included;
      for (const auto& c : v->children) stack.push_back(&c);
    }
    view.reset();
    state.ResumeTiming();
  }
  state.counters["tree_nodes"] = static_cast<double>(f.nodes);
  state.counters["view_nodes"] = static_cast<double>(included);
}

void BM_GetViewEncode(benchmark::State& state) {
  Fixture& f = fixture();
  auto view = view_slice(*f.app->tree, 0, 5, kRatio);
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string out;
    write_view_node(out, *view);
    bytes = out.size();
    benchmark::DoNotOptimize(out);
  }
  state.counters["json_bytes"] = static_cast<double>(bytes);
}

void BM_GetViewCommand(benchmark::State& state) {
  Fixture& f = fixture();
  const std::string args = R"({"id":0,"depth":5,"minRatio":0.0016666666666666668})";
  for (auto _ : state) {
    Reply r = f.commands->call("get_view", args);
    if (!r.ok) state.SkipWithError(r.text.c_str());
    benchmark::DoNotOptimize(r);
  }
}

void BM_GetChildrenLockHeld(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) {
    std::shared_lock lock(f.app->tree_mutex);
    auto items = children_page(*f.app->tree, f.flat, 0, 2000);
    lock.unlock();
    benchmark::DoNotOptimize(items);
  }
}

void BM_GetChildrenEncode(benchmark::State& state) {
  Fixture& f = fixture();
  auto items = children_page(*f.app->tree, f.flat, 0, 2000);
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string out;
    write_items(out, items);
    bytes = out.size();
    benchmark::DoNotOptimize(out);
  }
  state.counters["items"] = static_cast<double>(items.size());
  state.counters["json_bytes"] = static_cast<double>(bytes);
}

void BM_GetChildrenCommand(benchmark::State& state) {
  Fixture& f = fixture();
  const std::string args = "{\"id\":" + std::to_string(f.flat) + ",\"offset\":0,\"limit\":2000}";
  for (auto _ : state) {
    Reply r = f.commands->call("get_children", args);
    if (!r.ok) state.SkipWithError(r.text.c_str());
    benchmark::DoNotOptimize(r);
  }
}

}  // namespace

BENCHMARK(BM_GetViewLockHeld)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GetViewEncode)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GetViewCommand)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GetChildrenLockHeld)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GetChildrenEncode)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GetChildrenCommand)->Unit(benchmark::kMicrosecond);

// Moving 200 files to the trash in one call and restoring them, on real files
// in a temporary folder with a private trash (each info file is flushed to
// disk before its item moves).
namespace {

void BM_TrashAndUndo200Files(benchmark::State& state) {
  char base[] = "/tmp/tallyroot-bench-XXXXXX";
  if (!mkdtemp(base)) {
    state.SkipWithError("mkdtemp failed");
    return;
  }
  const std::string root = base;
  setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
  setenv("HOME", root.c_str(), 1);
  const std::string files = root + "/files";
  mkdir(files.c_str(), 0755);
  for (int i = 0; i < 200; ++i) {
    const std::string p = files + "/f" + std::to_string(i) + ".bin";
    if (FILE* f = std::fopen(p.c_str(), "w")) {
      std::fputs("data", f);
      std::fclose(f);
    }
  }
  auto app = std::make_shared<AppState>();
  Commands commands(app, nullptr, HostFacilities{});
  commands.call("start_scan", "{\"path\":\"" + files + "\"}");
  app->threads.wait_idle(std::chrono::seconds(60));
  std::string ids = "{\"ids\":[";
  for (int i = 1; i <= 200; ++i) ids += (i > 1 ? "," : "") + std::to_string(i);
  ids += "]}";
  for (auto _ : state) {
    const Reply moved = commands.call("trash_items", ids);
    const Reply back = commands.call("undo_trash", "{}");
    if (!moved.ok || back.text != "200") state.SkipWithError((moved.text + " / " + back.text).c_str());
  }
  std::filesystem::remove_all(root);
}

}  // namespace

BENCHMARK(BM_TrashAndUndo200Files)->Unit(benchmark::kMillisecond);
