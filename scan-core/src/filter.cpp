#include "filter.hpp"

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/parallel_reduce.h>
#include <oneapi/tbb/task_group.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <span>

#include "filter_names.hpp"
#include "largest_index.hpp"
#include "parallel_sort.hpp"
#include "task_handoff.hpp"

namespace tallyroot {
namespace {

bool attached(const Tree& tree, NodeId id) noexcept {
  for (NodeId at = id; at != kNoNode; at = tree.node(at).parent)
    if (tree.node(at).is_removed()) return false;
  return true;
}

// Whether a file passes every part but the name.
bool passes_rest(const FilterSpec& spec, const Tree& tree, NodeId id) noexcept {
  const Node& n = tree.node(id);
  if (spec.categories != 0 && !((spec.categories >> n.category) & 1u)) return false;
  if (spec.modified_after && n.modified < *spec.modified_after) return false;
  if (spec.modified_before && n.modified >= *spec.modified_before) return false;
  if (spec.min_size != 0 && tree.file_size(id) < spec.min_size) return false;
  return true;
}

// A matching file's part of its folders' totals.
FilterSums file_sums(const Node& n) noexcept {
  FilterSums s;
  s.totals[n.category] = n.size;
  s.files = 1;
  s.newest = n.modified;
  return s;
}

// The part `id` (attached, with up-to-date marks and totals) adds to its parent.
FilterSums sums_of(const Tree& tree, const FilterState& state, NodeId id) noexcept {
  const Node& n = tree.node(id);
  if (n.is_folder()) return state.folders[n.folder];
  return state.marks[id] & kFileMatches ? file_sums(n) : FilterSums{};
}

FilterSums sums_of_children(const Tree& tree, const FilterState& state, NodeId folder) noexcept {
  FilterSums s;
  for (NodeId c : tree.children(folder)) s.add(sums_of(tree, state, c));
  return s;
}

// The pass: each folder's totals from its attached children, files decided
// as they are met. Folders with many files below them are split into tasks
// per subfolder, and long lists of files into ranges; the rest is walked
// with an explicit stack, whatever the depth of the tree. A stop asked for
// between the pieces leaves the rest undone (the state is then of no use).
class FilterPass {
 public:
  FilterPass(const Tree& tree, FilterState& state, const FilterStop* stop = nullptr)
      : tree_(tree), state_(state), has_name_(!state.spec.name.empty()), stop_(stop && *stop ? stop : nullptr) {}

  // Whether the pass was told to stop; asks the caller again at most once per call.
  bool halted() {
    if (stopped_.load(std::memory_order_relaxed)) return true;
    if (!stop_ || !(*stop_)()) return false;
    stopped_.store(true, std::memory_order_relaxed);
    return true;
  }

  FilterSums run(NodeId folder, bool named, unsigned depth) {
    constexpr std::uint64_t kParallelFiles = 8192;
    constexpr unsigned kParallelDepth = 48;
    if (halted()) return {};
    if (tree_.files(folder) < kParallelFiles || depth > kParallelDepth) return serial(folder, named);
    state_.marks[folder] = named ? kNameMatches : 0;
    // A long list is read in id order, the order of memory: in its own order
    // it jumps about the nodes.
    constexpr std::size_t kSortFrom = 4096;
    const auto kids = tree_.children(folder);
    std::vector<NodeId> in_order;
    if (kids.size() >= kSortFrom) {
      in_order.assign(kids.begin(), kids.end());
      sort_in_parallel(in_order.begin(), in_order.end(), std::less<NodeId>());
    }
    std::vector<NodeId> subs;
    std::vector<NodeId> files;
    for (NodeId c : in_order.empty() ? kids : std::span<const NodeId>(in_order))
      (tree_.node(c).is_folder() ? subs : files).push_back(c);
    std::vector<FilterSums> parts(subs.size());
    tbb::task_group group;
    TaskHandoff handoff;
    for (std::size_t i = 0; i < subs.size(); ++i) {
      group.run([&, i] {
        parts[i] = run(subs[i], named || folder_named(subs[i]), depth + 1);
        handoff.task_done();
      });
    }
    FilterSums sums = files_sums(files, named);
    group.wait();
    handoff.after_wait();
    for (const FilterSums& p : parts) sums.add(p);
    state_.folders[tree_.node(folder).folder] = sums;
    return sums;
  }

  // One file's mark; its part of the totals.
  FilterSums file(NodeId id, bool named) {
    const bool match = passes_rest(state_.spec, tree_, id) && (!has_name_ || named || name_matches(state_, tree_.name(id)));
    state_.marks[id] = match ? kFileMatches : 0;
    return match ? file_sums(tree_.node(id)) : FilterSums{};
  }

  bool folder_named(NodeId id) const { return has_name_ && name_matches(state_, tree_.name(id)); }

 private:
  FilterSums files_sums(const std::vector<NodeId>& files, bool named) {
    constexpr std::size_t kParallelList = 16384;
    if (files.size() < kParallelList) {
      FilterSums s;
      for (NodeId f : files) s.add(file(f, named));
      return s;
    }
    TaskHandoff handoff;
    const FilterSums sums = tbb::parallel_reduce(
        tbb::blocked_range<std::size_t>(0, files.size(), 4096), FilterSums{},
        [&](const tbb::blocked_range<std::size_t>& r, FilterSums s) {
          if (!halted())
            for (std::size_t i = r.begin(); i < r.end(); ++i) s.add(file(files[i], named));
          handoff.task_done();
          return s;
        },
        [&](FilterSums a, const FilterSums& b) {
          a.add(b);
          handoff.task_done();
          return a;
        });
    handoff.after_wait();
    return sums;
  }

  // The subtree of `root` is the id range after it in pre-order: it is read
  // in that order, which is the order of memory, rather than child list by
  // child list (which jumps about the nodes). The folders open around the
  // node at hand are on a stack; a node whose parent is not on top closes
  // the folders above its parent. A subtree taken out of the tree (removed,
  // its top marked so) is passed over.
  FilterSums serial(NodeId root, bool named) {
    struct Open {
      NodeId id;
      bool named;
      FilterSums sums;
    };
    // A walk in a huge tree below a deep chain may be long: it looks for a stop now and then.
    constexpr std::uint32_t kStopEvery = 4096;
    std::uint32_t until_stop = kStopEvery;
    std::vector<Open> stack;
    stack.push_back({root, named, {}});
    state_.marks[root] = named ? kNameMatches : 0;
    const auto close = [&] {
      const Open done = stack.back();
      stack.pop_back();
      state_.folders[tree_.node(done.id).folder] = done.sums;
      if (!stack.empty()) stack.back().sums.add(done.sums);
      return done.sums;
    };
    const auto size = static_cast<NodeId>(tree_.size());
    for (NodeId at = root + 1; at < size;) {
      if (--until_stop == 0) {
        until_stop = kStopEvery;
        if (halted()) return {};
      }
      const Node& n = tree_.node(at);
      while (stack.back().id != n.parent) {
        const FilterSums sums = close();
        if (stack.empty()) return sums;
      }
      if (n.is_removed()) {
        at = subtree_end(tree_, at);
        continue;
      }
      Open& top = stack.back();
      if (n.is_folder()) {
        const bool sub_named = top.named || folder_named(at);
        state_.marks[at] = sub_named ? kNameMatches : 0;
        stack.push_back({at, sub_named, {}});
      } else {
        top.sums.add(file(at, top.named));
      }
      ++at;
    }
    FilterSums sums;
    while (!stack.empty()) sums = close();
    return sums;
  }

  const Tree& tree_;
  FilterState& state_;
  bool has_name_;
  const FilterStop* stop_;
  std::atomic<bool> stopped_{false};
};

// Adds or takes `delta` from the totals of `start` and every folder above it,
// counting a sum at the ceiling again from the children, and the newest time
// again when the delta held it.
void carry(Tree& tree, NodeId start, const FilterSums& delta, bool add) {
  FilterState& state = *tree.filter();
  for (NodeId at = start; at != kNoNode; at = tree.node(at).parent) {
    FilterSums& rec = state.folders[tree.node(at).folder];
    if (add) {
      rec.add(delta);
      continue;
    }
    bool recount = saturated(rec.files);
    for (std::size_t i = 0; i < kCategoryCount; ++i) recount = recount || saturated(rec.totals[i]);
    if (recount) {
      rec = sums_of_children(tree, state, at);
      continue;
    }
    for (std::size_t i = 0; i < kCategoryCount; ++i)
      rec.totals[i] = rec.totals[i] > delta.totals[i] ? rec.totals[i] - delta.totals[i] : 0;
    rec.files = rec.files > delta.files ? rec.files - delta.files : 0;
    if (delta.newest >= rec.newest) {
      rec.newest = -1;
      for (NodeId c : tree.children(at)) rec.newest = std::max(rec.newest, sums_of(tree, state, c).newest);
    }
  }
}

}  // namespace

std::unique_ptr<FilterState> compute_filter(const Tree& tree, FilterSpec spec, const FilterStop& stop) {
  if (stop && stop()) return nullptr;
  auto state = std::make_unique<FilterState>();
  state->spec = std::move(spec);
  read_name(*state);
  state->marks.assign(tree.size(), 0);
  state->folders.assign(tree.folder_count(), FilterSums{});
  if (tree.size() == 0) return state;
  FilterPass pass(tree, *state, &stop);
  pass.run(0, false, 0);
  if (pass.halted()) return nullptr;
  // The index's matching files, picked in parallel pieces kept in order.
  const std::span<const NodeId> files = tree.files_by_size();
  constexpr std::size_t kPiece = 1u << 16;
  std::vector<std::vector<NodeId>> pieces((files.size() + kPiece - 1) / kPiece);
  const std::uint8_t* marks = state->marks.data();
  TaskHandoff handoff;
  tbb::parallel_for(std::size_t{0}, pieces.size(), [&](std::size_t p) {
    if (pass.halted()) {
      handoff.task_done();
      return;
    }
    const std::size_t end = std::min(files.size(), (p + 1) * kPiece);
    for (std::size_t i = p * kPiece; i < end; ++i)
      if (marks[files[i]] & kFileMatches) pieces[p].push_back(files[i]);
    handoff.task_done();
  });
  handoff.after_wait();
  if (pass.halted()) return nullptr;
  std::size_t found = 0;
  for (const auto& piece : pieces) found += piece.size();
  state->by_size.reserve(found);
  for (const auto& piece : pieces) state->by_size.insert(state->by_size.end(), piece.begin(), piece.end());
  return state;
}

void filter_detach(Tree& tree, NodeId id) {
  const FilterState& state = *tree.filter();
  const FilterSums delta = sums_of(tree, state, id);
  if (delta.files == 0) return;
  carry(tree, tree.node(id).parent, delta, false);
}

void filter_attach(Tree& tree, NodeId id) {
  FilterState& state = *tree.filter();
  const NodeId parent = tree.node(id).parent;
  const bool named = parent != kNoNode && tree.node(parent).parent != kNoNode && (state.marks[parent] & kNameMatches);
  FilterPass pass(tree, state);
  FilterSums delta;
  if (tree.node(id).is_folder()) {
    const bool sub_named = named || pass.folder_named(id);
    delta = pass.run(id, sub_named, 0);
  } else {
    delta = pass.file(id, named);
  }
  if (delta.files == 0 || parent == kNoNode) return;
  carry(tree, parent, delta, true);
}

void filter_list_restored(Tree& tree, std::span<const NodeId> restored) {
  FilterState& state = *tree.filter();
  std::vector<NodeId> fresh;
  for (NodeId top : restored) {
    const NodeId end = subtree_end(tree, top);
    for (NodeId id = top; id < end; ++id) {
      const Node& n = tree.node(id);
      if (in_size_index(n) && (state.marks[id] & kFileMatches)) fresh.push_back(id);
    }
  }
  add_to_index(state.by_size, std::move(fresh), &tree.node(0));
}

void filter_resize(Tree& tree, NodeId file, std::uint64_t before) {
  const FilterState& state = *tree.filter();
  const Node& n = tree.node(file);
  if (!(state.marks[file] & kFileMatches) || n.size == before || !attached(tree, file)) return;
  FilterSums delta;
  delta.newest = -1;
  const bool add = n.size > before;
  delta.totals[n.category] = add ? n.size - before : before - n.size;
  carry(tree, n.parent, delta, add);
}

}  // namespace tallyroot
