#include "scanner.hpp"

#ifdef _WIN32
#include <windows.h>
#endif

#include <oneapi/tbb/global_control.h>
#include <oneapi/tbb/task_arena.h>
#include <oneapi/tbb/task_group.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <mutex>
#include <optional>
#include <thread>

#include "cpu_budget.hpp"
#include "dir_listing.hpp"
#include "mount_points.hpp"
#include "path_join.hpp"
#include "saturating.hpp"
#include "task_handoff.hpp"
#include "walk.hpp"

namespace tallyroot {
namespace {

// Each folder level nests one task inside its parent's, at about 1.5 KiB of
// stack per level in an optimised build (several times that in a sanitizer
// build), up to the levels where the deep walk takes over; a thread waiting
// for its subfolders may run another branch's tasks on top. Only the pages
// a walk touches are ever committed.
constexpr std::size_t kPoolStackBytes = std::size_t{64} << 20;

// A path at least this long, or this many levels, hands its subtree to the
// deep walk: opening every folder by its whole path costs time and memory in
// proportion to its depth.
constexpr std::size_t kDeepPathBytes = 1024;
constexpr unsigned kNestedLevels = 512;

std::string child_path(const std::string& path, const ScannedDir& rec, const PendingDir& p) {
  std::string child = path;
  join_path(child, {rec.names.get() + p.name_offset, p.name_length});
  return child;
}

// Walks the folder `self` names (its name in `path`; the parent's name fields
// of `self` are unused), whose own size counts in its record.
ScannedDir walk(WalkContext& ctx, const std::string& path, const char* key, const PendingDir& self, bool follow_link,
                MountPoints::Place place, unsigned level) {
  ScannedDir rec;
  rec.modified = self.modified;
  rec.own_size = self.own_size;
  rec.own_other = self.own_other;
  const std::uint64_t device = self.device;
  const FolderAt at{path, key, level};
  if (path.size() >= kDeepPathBytes || level >= kNestedLevels) {
    walk_deep(ctx, rec, path, at, device, place, follow_link);
    return rec;
  }
  if (!begin_folder(ctx, path)) return rec;
  std::vector<PendingDir> pending;
  std::vector<MountPoints::Place> places;
  Listing& l = thread_listing();
  l.apparent = ctx.state.apparent;
  list_folder(path, device, follow_link, l);
  if (!take_listing(ctx, at, l, place, rec, pending, places)) return rec;

  auto run_one = [&](std::size_t i) {
    const PendingDir& p = pending[i];
    const MountPoints::Place sub_place = places.empty() ? MountPoints::kNone : places[i];
    ScannedDir sub = walk(ctx, child_path(path, rec, p), rec.names.get() + p.name_offset, p, false, sub_place, level + 1);
    sub.name_offset = p.name_offset;
    sub.name_length = p.name_length;
    rec.subdirs[i] = std::move(sub);
  };
  if (pending.size() == 1) {
    run_one(0);
  } else if (!pending.empty()) {
    tbb::task_group group;
    TaskHandoff handoff;
    for (std::size_t i = 0; i < pending.size(); ++i)
      group.run([&run_one, &handoff, i] {
        run_one(i);
        handoff.task_done();
      });
    group.wait();  // runs other pending folders meanwhile
    handoff.after_wait();
  }
  return rec;
}

void leave_out(WalkContext& ctx, const FolderAt& at, Listing& l) {
  thread_local std::vector<LeftOut> found;
  found.clear();
  filter_listing(*ctx.exclusions, {at.path, ctx.root_length, at.key, at.level}, l, found);
  if (found.empty()) return;
  std::lock_guard lock(ctx.left_out_mutex);
  for (LeftOut& e : found) ctx.left_out.push_back(std::move(e));
}

}  // namespace

#ifdef _WIN32
// With MinGW the destructor of a thread_local object may run after the
// thread's copy of it is gone, and then frees its buffers from freed memory
// when the pool's threads end. Each thread's listing goes to a fiber-local
// slot instead, whose callback is given the listing itself.
namespace {
const DWORD listing_slot = FlsAlloc([](void* listing) { delete static_cast<Listing*>(listing); });
thread_local Listing* current_listing = nullptr;
}  // namespace

Listing& thread_listing() {
  if (current_listing == nullptr) {
    current_listing = new Listing;
    if (listing_slot != FLS_OUT_OF_INDEXES) FlsSetValue(listing_slot, current_listing);
  }
  return *current_listing;
}
#else
Listing& thread_listing() {
  thread_local Listing listing;
  return listing;
}
#endif

bool begin_folder(WalkContext& ctx, std::string_view path) {
  if (ctx.stopped()) return false;
  ctx.state.dirs.fetch_add(1, std::memory_order_relaxed);
  ctx.state.set_current(path);
  ctx.check_entries();
  return true;
}

bool take_listing(WalkContext& ctx, const FolderAt& at, Listing& l, MountPoints::Place place, ScannedDir& rec,
                  std::vector<PendingDir>& pending, std::vector<MountPoints::Place>& places) {
  pending.clear();
  places.clear();
  if (!l.opened) {
    ctx.state.denied.fetch_add(1, std::memory_order_relaxed);
    rec.denied = true;
    return false;
  }
  if (ctx.exclusions) leave_out(ctx, at, l);
  rec.denied = l.broke_off;
  // Links are no nodes: their own sizes count with the folder's, a link with
  // several names at the first of them the walk meets.
  for (const ListedSymlink& s : l.symlinks) {
    if (s.several_names) {
      std::lock_guard lock(ctx.counted_links_mutex);
      if (!ctx.counted_links.insert(s.inode).second) continue;
    }
    rec.own_size = saturating_add(rec.own_size, s.size);
    rec.own_other = saturating_add(rec.own_other, s.other);
  }
  const std::size_t file_bytes = l.names.size();
  if (file_bytes + l.dir_names.size() > 0) {
    rec.names.reset(new char[file_bytes + l.dir_names.size()]);
    std::memcpy(rec.names.get(), l.names.data(), file_bytes);
    std::memcpy(rec.names.get() + file_bytes, l.dir_names.data(), l.dir_names.size());
  }
  rec.files.assign(l.files.begin(), l.files.end());  // exact length
  if (!l.links.empty()) rec.links.assign(l.links.begin(), l.links.end());
  rec.other.assign(l.other.begin(), l.other.end());
  if (!l.wide_other.empty()) rec.wide_other.assign(l.wide_other.begin(), l.wide_other.end());
  pending.assign(l.dirs.begin(), l.dirs.end());
  for (PendingDir& p : pending) p.name_offset += static_cast<std::uint32_t>(file_bytes);
  if (place != MountPoints::kNone) {
    // On the way to a mount point: drop the mount points themselves, bind
    // mounts of this same file system included.
    std::size_t kept = 0;
    for (const PendingDir& p : pending) {
      const MountPoints::Place sub = ctx.mounts.below(place, {rec.names.get() + p.name_offset, p.name_length});
      if (ctx.mounts.is_mount(sub)) continue;
      pending[kept++] = p;
      places.push_back(sub);
    }
    pending.resize(kept);
  }
  ctx.state.files.fetch_add(l.files.size(), std::memory_order_relaxed);
  saturating_add(ctx.state.bytes, saturating_add(l.bytes, rec.own_size));
  ctx.check_entries();
  // A huge folder must not leave a huge buffer behind on every thread.
  constexpr std::size_t kKeepEntries = 4096;
  if (l.files.capacity() > kKeepEntries || l.dirs.capacity() > kKeepEntries || l.names.capacity() > kKeepEntries * 32 ||
      l.dir_names.capacity() > kKeepEntries * 32 || l.links.capacity() > kKeepEntries ||
      l.other.capacity() > kKeepEntries || l.wide_other.capacity() > kKeepEntries ||
      l.symlinks.capacity() > kKeepEntries || l.symlink_names.capacity() > kKeepEntries * 32) {
    const bool apparent = l.apparent;
    l = Listing{};
    l.apparent = apparent;
  }
  rec.subdirs.resize(pending.size());
  return true;
}

unsigned pool_threads(unsigned processors) noexcept {
  if (processors == 0) return 8;
  return std::clamp(2 * processors, 4u, 32u);
}

unsigned scan_threads(const ScanState& state) {
  if (state.threads != 0) return std::min(state.threads, kMaxPoolThreads);
  bool bad = false;
  if (const std::optional<unsigned> asked = threads_from_environment(bad)) return *asked;
  if (bad) {
    static std::once_flag said;
    std::call_once(said, [] {
      std::fprintf(stderr, "tallyroot: %s is not a number of threads from 1 to %u; it is left aside\n",
                   kThreadsVariable, kMaxPoolThreads);
    });
  }
  return pool_threads(cpu_budget());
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

void release_dropped_tree_memory() { release_free_memory(); }

ScanOutcome scan_path(const std::string& path, ScanState& state) { return scan_path_with(path, state, {}); }

ScanOutcome scan_path_with(const std::string& path, ScanState& state, const ScanOptions& options) {
  ScanOutcome outcome;
  const RootInfo root = stat_root(path, state.apparent);
  if (!root.ok) return outcome;
  keep_large_blocks_mapped();
  // Mount points of other file systems show by their device; bind mounts of
  // this one only by their place.
  const MountPoints mounts = read_mount_points_below(path);
  WalkContext ctx{state, mounts, options.max_entries};
  if (state.exclusions && !state.exclusions->rules().empty()) {
    ctx.exclusions = state.exclusions.get();
    ctx.root_length = options.root_length != 0 && options.root_length < path.size() ? options.root_length : path.size();
  }

  const unsigned threads = scan_threads(state);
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
    TaskHandoff handoff;
    pool.enqueue([&] {
      const PendingDir self{0, 0, root.modified, root.device, root.own_size, root.own_other};
      ScannedDir walked = walk(ctx, path, nullptr, self, options.follow_root_link, mounts.root(), options.root_level);
      handoff.task_done();
      done.set_value(std::move(walked));
    });
    records = result.get();
    handoff.after_wait();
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
  ctx.check_entries();
  if (ctx.too_many.load()) {
    discard(std::move(records));
    outcome.status = ScanStatus::too_many;
    return outcome;
  }
  release_free_memory();
  FolderKeys left_out = ctx.exclusions ? left_out_folders(ctx.left_out) : FolderKeys{};
  outcome.tree = build_tree(std::move(records), path, state.apparent, &left_out);
  if (ctx.exclusions) {
    outcome.tree->excluded = std::make_shared<const ExcludedEntries>(
        gather_left_out(left_out, std::move(ctx.left_out), ctx.exclusions->rules()));
  }
  outcome.status = ScanStatus::finished;
  return outcome;
}

}  // namespace tallyroot
