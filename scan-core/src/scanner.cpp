#include "scanner.hpp"

#include <oneapi/tbb/global_control.h>
#include <oneapi/tbb/task_arena.h>
#include <oneapi/tbb/task_group.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <thread>

#include "dir_listing.hpp"
#include "queries.hpp"

namespace tallyroot {
namespace {

// Each folder level nests one task inside its parent's, at about 1.5 KiB of stack
// per level in an optimised build: 64 MiB carries trees tens of thousands of
// levels deep. Only the pages a walk touches are ever committed.
constexpr std::size_t kPoolStackBytes = std::size_t{64} << 20;

// A listing buffer per pool thread, reused from folder to folder. A folder
// copies what it needs out of it before any subfolder task can run on the
// same thread.
Listing& thread_listing() {
  thread_local Listing listing;
  return listing;
}

// Steps shared by both walks for one folder: count it, list it, copy the
// listing into `rec` and the subfolders into `pending`. False when the walk
// is cancelled or the folder cannot be opened (then `rec` is complete).
bool enter_folder(ScannedDir& rec, const std::string& path, std::uint64_t device, bool follow_link, ScanState& state,
                  std::vector<PendingDir>& pending) {
  pending.clear();
  if (state.cancel.load(std::memory_order_relaxed)) return false;
  state.dirs.fetch_add(1, std::memory_order_relaxed);
  state.set_current(path);

  Listing& l = thread_listing();
  list_folder(path, device, follow_link, l);
  if (!l.opened) {
    state.denied.fetch_add(1, std::memory_order_relaxed);
    rec.denied = true;
    return false;
  }
  rec.denied = l.broke_off;
  const std::size_t file_bytes = l.names.size();
  if (file_bytes + l.dir_names.size() > 0) {
    rec.names.reset(new char[file_bytes + l.dir_names.size()]);
    std::memcpy(rec.names.get(), l.names.data(), file_bytes);
    std::memcpy(rec.names.get() + file_bytes, l.dir_names.data(), l.dir_names.size());
  }
  rec.files.assign(l.files.begin(), l.files.end());  // exact length
  pending.assign(l.dirs.begin(), l.dirs.end());
  for (PendingDir& p : pending) p.name_offset += static_cast<std::uint32_t>(file_bytes);
  state.files.fetch_add(l.files.size(), std::memory_order_relaxed);
  state.bytes.fetch_add(l.bytes, std::memory_order_relaxed);
  // A huge folder must not leave a huge buffer behind on every thread.
  constexpr std::size_t kKeepEntries = 4096;
  if (l.files.capacity() > kKeepEntries || l.dirs.capacity() > kKeepEntries || l.names.capacity() > kKeepEntries * 32 ||
      l.dir_names.capacity() > kKeepEntries * 32)
    l = Listing{};
  rec.subdirs.resize(pending.size());
  return true;
}

std::string child_path(const std::string& path, const ScannedDir& rec, const PendingDir& p) {
  std::string child = path;
  join_path(child, {rec.names.get() + p.name_offset, p.name_length});
  return child;
}

// Below this many levels a subtree is walked on one thread with an explicit
// stack, so that no folder depth can exhaust the native stack.
constexpr unsigned kNestedLevels = 4096;

void walk_deep(ScannedDir& top, const std::string& top_path, std::uint64_t device, ScanState& state) {
  struct Frame {
    ScannedDir* rec;
    std::string path;
    std::vector<PendingDir> pending;
    std::size_t next = 0;
  };
  std::vector<Frame> stack;
  stack.push_back({&top, top_path, {}});
  if (!enter_folder(top, top_path, device, false, state, stack.back().pending)) return;
  while (!stack.empty()) {
    Frame& f = stack.back();
    if (f.next == f.pending.size()) {
      stack.pop_back();
      continue;
    }
    const PendingDir p = f.pending[f.next];
    ScannedDir& sub = f.rec->subdirs[f.next++];
    sub.name_offset = p.name_offset;
    sub.name_length = p.name_length;
    sub.modified = p.modified;
    Frame next{&sub, child_path(f.path, *f.rec, p), {}};
    if (enter_folder(sub, next.path, p.device, false, state, next.pending)) stack.push_back(std::move(next));
  }
}

ScannedDir walk(const std::string& path, std::int64_t modified, std::uint64_t device, bool follow_link,
                ScanState& state, unsigned level) {
  ScannedDir rec;
  rec.modified = modified;
  if (level >= kNestedLevels) {
    walk_deep(rec, path, device, state);
    return rec;
  }
  std::vector<PendingDir> pending;
  if (!enter_folder(rec, path, device, follow_link, state, pending)) return rec;

  auto run_one = [&](std::size_t i) {
    const PendingDir& p = pending[i];
    ScannedDir sub = walk(child_path(path, rec, p), p.modified, p.device, false, state, level + 1);
    sub.name_offset = p.name_offset;
    sub.name_length = p.name_length;
    rec.subdirs[i] = std::move(sub);
  };
  if (pending.size() == 1) {
    run_one(0);
  } else if (!pending.empty()) {
    tbb::task_group group;
    for (std::size_t i = 0; i < pending.size(); ++i) group.run([&run_one, i] { run_one(i); });
    group.wait();  // runs other pending folders meanwhile
  }
  return rec;
}

}  // namespace

unsigned pool_threads(unsigned processors) noexcept {
  if (processors == 0) return 8;
  return std::clamp(2 * processors, 4u, 32u);
}

ScannedDir scan_dir(const std::string& path, std::int64_t modified, std::uint64_t device, ScanState& state) {
  return walk(path, modified, device, false, state, 0);
}

void discard(ScannedDir&& root) {
  std::vector<ScannedDir> work;
  work.push_back(std::move(root));
  while (!work.empty()) {
    ScannedDir d = std::move(work.back());
    work.pop_back();
    for (auto& s : d.subdirs) work.push_back(std::move(s));
  }
}

ScanOutcome scan_path(const std::string& path, ScanState& state) {
  ScanOutcome outcome;
  const RootInfo root = stat_root(path);
  if (!root.ok) return outcome;

  const unsigned threads = pool_threads(std::thread::hardware_concurrency());
  ScannedDir records;
  try {
    // More threads than cores: most of a walk's time is spent waiting on the
    // file system, not computing.
    tbb::global_control parallelism(tbb::global_control::max_allowed_parallelism, threads + 1);
    tbb::global_control stack(tbb::global_control::thread_stack_size, kPoolStackBytes);
    tbb::task_arena pool(static_cast<int>(threads), 0);
    pool.initialize();
    std::promise<ScannedDir> done;
    auto result = done.get_future();
    // The caller only waits; the walk runs on the pool's threads, whose
    // stacks are sized for deep trees.
    pool.enqueue([&] { done.set_value(walk(path, root.modified, root.device, true, state, 0)); });
    records = result.get();
    pool.terminate();
  } catch (const std::system_error&) {
    std::fputs("threadpool\n", stderr);
    std::abort();
  }

  if (state.cancel.load()) {
    discard(std::move(records));
    outcome.status = ScanStatus::cancelled;
    return outcome;
  }
  release_free_memory();
  outcome.tree = build_tree(std::move(records), path, state.files.load());
  outcome.status = ScanStatus::finished;
  return outcome;
}

}  // namespace tallyroot
