// A tree of many nodes built from generated walk records, no file system
// involved: its bytes per node and where they go, the time to build it, the
// bounded queries at the root, a middle folder, a leaf folder and the widest
// folder, and the passes over the whole tree.
//
//   huge_tree [NODES] [--threads N] [--reps N] [--no-trial] [--no-links] [--compact-trial]
//
// NODES takes a K, M or G suffix (default 100M). --threads bounds the worker
// threads (default: all); --reps the runs of each query (default 5);
// --no-trial skips the trial of front-coded names; --no-links makes a tree
// without hard links (the same tree otherwise only in its shape's figures);
// --compact-trial also times a copy of the nodes in a narrower layout (it
// needs 24 more bytes per node).

#include <malloc.h>

#include <oneapi/tbb/global_control.h>
#include <oneapi/tbb/info.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/app_state.hpp"
#include "app/commands.hpp"
#include "app/snapshot_format.hpp"
#include "filter.hpp"
#include "largest_index.hpp"
#include "ncdu_export.hpp"
#include "tree.hpp"

#include "compact_node_trial.hpp"
#include "huge_front_trial.hpp"
#include "huge_levers.hpp"
#include "huge_queries.hpp"
#include "huge_records.hpp"
#include "process_memory.hpp"
#include "timing.hpp"

using namespace tallyroot;
using namespace tallyroot::bench;

namespace {

struct Options {
  std::uint64_t nodes = 100'000'000;
  // 0 leaves the number to TBB's default concurrency; parse accepts only 1 and up.
  int threads = 0;
  int reps = 5;
  bool trial = true;
  bool links = true;
  bool compact = false;
};

// Reads a number with an optional suffix, so "1.5M" gives 1,500,000. The check against 1 comes
// before scaling, so "0.5M" is refused, and so is text left after the suffix, as in "10MB".
std::optional<std::uint64_t> parse_count(const char* text) {
  char* end = nullptr;
  const double v = std::strtod(text, &end);
  if (end == text || v < 1) return std::nullopt;
  double scale = 1;
  if (*end == 'K' || *end == 'k') scale = 1e3, ++end;
  else if (*end == 'M' || *end == 'm') scale = 1e6, ++end;
  else if (*end == 'G' || *end == 'g') scale = 1e9, ++end;
  if (*end != '\0' || v * scale > 4e9) return std::nullopt;  // node ids are 32 bits
  return static_cast<std::uint64_t>(v * scale);
}

// An argument that is neither a known option nor a count yields nullopt, which main answers with
// the usage line and exit code 2. A repeated count or value overrides the earlier one. An option
// that needs a value but comes last falls through to parse_count and is refused there.
std::optional<Options> parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--no-trial") {
      o.trial = false;
    } else if (a == "--no-links") {
      o.links = false;
    } else if (a == "--compact-trial") {
      o.compact = true;
    } else if ((a == "--threads" || a == "--reps") && i + 1 < argc) {
      // Steps over the value so the loop does not read it as a node count. atoi gives 0 for text
      // that is no number, which the next line refuses.
      const int v = std::atoi(argv[++i]);
      if (v < 1) return std::nullopt;
      (a == "--threads" ? o.threads : o.reps) = v;
    } else if (auto n = parse_count(argv[i])) {
      o.nodes = *n;
    } else {
      return std::nullopt;
    }
  }
  return o;
}

// Counts the node itself too, as a subtree's ids run without a gap from its own id up to
// subtree_end.
std::uint64_t subtree_nodes(const Tree& t, NodeId id) { return subtree_end(t, id) - id; }

// The subfolder of `id` with the largest subtree, or kNoNode.
NodeId biggest_subfolder(const Tree& t, NodeId id) {
  NodeId best = kNoNode;
  std::uint64_t most = 0;
  for (NodeId c : t.children(id)) {
    if (!t.node(c).is_folder()) continue;
    const std::uint64_t n = subtree_nodes(t, c);
    if (n > most) most = n, best = c;
  }
  return best;
}

unsigned depth_of(const Tree& t, NodeId id) {
  unsigned d = 0;
  // The root's parent is kNoNode, so the root has depth 0.
  for (NodeId at = t.node(id).parent; at != kNoNode; at = t.node(at).parent) ++d;
  return d;
}

// The root; the first folder on the way down the biggest subtrees that holds
// at most 1 % of the tree and lists at least 8 entries; the leaf folder at the end of that way; the folder with the
// most children.
std::vector<Place> places(const Tree& t) {
  NodeId mid = 0;
  // In a tree of 100,000,000 nodes the descent goes on while the subtree holds more than 1,000,000
  // nodes or the folder lists fewer than 8 entries. It also ends at a folder without subfolders,
  // and then middle and leaf are the same folder.
  while (subtree_nodes(t, mid) > t.size() / 100 || t.child_count(mid) < 8) {
    const NodeId next = biggest_subfolder(t, mid);
    if (next == kNoNode) break;
    mid = next;
  }
  NodeId leaf = mid;
  for (NodeId next = biggest_subfolder(t, leaf); next != kNoNode; next = biggest_subfolder(t, leaf)) leaf = next;
  NodeId wide = 0;
  // wide starts as the root and changes only for a larger count, so the lowest id wins a tie.
  for (NodeId id = 0; id < t.size(); ++id)
    if (t.node(id).is_folder() && t.child_count(id) > t.child_count(wide)) wide = id;
  std::vector<Place> out;
  for (auto [label, id] : {std::pair{"root", NodeId{0}}, {"middle", mid}, {"leaf", leaf}, {"widest", wide}}) {
    std::printf("  %-7s id %10u  depth %2u  children %7u  subtree %11llu nodes\n", label, id, depth_of(t, id),
                t.child_count(id), static_cast<unsigned long long>(subtree_nodes(t, id)));
    out.push_back({label, id});
  }
  return out;
}

// Works out each part from counts and type sizes and sets their sum against the measured bytes;
// whatever the estimates miss lands in the remainder row.
void print_breakdown(const Tree& t, const HugeStats& s, std::size_t measured) {
  const double n = static_cast<double>(t.size());
  struct Part {
    const char* name;
    std::size_t bytes;
  };
  const std::size_t links = t.linked_names().size();
  // Every node but the root stands in one child list, so the pool counts size - 1. The name bytes
  // come from the generator's tally, and what name_memory has beyond them is put down to the
  // folders' starts.
  std::vector<Part> parts = {
      {"nodes (32 B each)", t.size() * sizeof(Node)},
      {"folder records (FolderData)", t.folder_count() * sizeof(FolderData)},
      {"child pool (4 B per child)", (t.size() - 1) * sizeof(NodeId)},
      {"names: bytes", s.name_bytes},
      {"names: folders' starts (4 B each)", t.name_memory() > s.name_bytes ? t.name_memory() - s.name_bytes : 0},
      {"links: LinkedName + id index", links * (sizeof(LinkedName) + sizeof(std::pair<NodeId, std::uint32_t>))},
      {"wide other sizes", s.wide_other * sizeof(std::pair<NodeId, std::uint64_t>)},
      {"largest-files index", t.files_by_size().size() * sizeof(NodeId)},
  };
  std::size_t known = 0;
  for (const Part& p : parts) known += p.bytes;
  // The sizes are unsigned, so a sum above the measured bytes would wrap; the row shows 0 instead.
  parts.push_back({"anything else (measured - above)", measured > known ? measured - known : 0});
  std::printf("\nwhere the bytes go (%zu B/Node, %zu B/FolderData, %zu B/LinkedName)\n", sizeof(Node),
              sizeof(FolderData), sizeof(LinkedName));
  for (const Part& p : parts)
    std::printf("  %-34s %10.1f MiB  %7.2f B/node\n", p.name, mib(p.bytes), static_cast<double>(p.bytes) / n);
  std::printf("  %-34s %10.1f MiB  %7.2f B/node\n", "measured (heap in use)", mib(measured),
              static_cast<double>(measured) / n);
}

void whole_tree_passes(Tree& tree, int reps) {
  const double n = static_cast<double>(tree.size());
  std::printf("\nwhole-tree passes (ms, median of %d [fastest]; ns per node)\n", reps);
  // Milliseconds times 1e6 over the node count gives ns per node: 100 ms over 10,000,000 nodes is
  // 10 ns.
  auto row = [&](const char* name, Timed t, const std::string& note) {
    std::printf("  %-34s %10.1f [%10.1f]  %6.2f ns/node  %s\n", name, t.median_ms, t.min_ms, t.median_ms * 1e6 / n,
                note.c_str());
    std::fflush(stdout);
  };
  // Each pass is timed before its row is printed: the note reads what it left.
  Timed t = time_runs(reps, [&] { index_files_by_size(tree); });
  row("largest-files index", t, std::to_string(tree.files_by_size().size()) + " files");

  // Kept outside the lambda because the compress pass below writes the body left by the last
  // encoding run.
  SnapshotBody body;
  t = time_runs(reps, [&] { body = encode_folders(tree); });
  row("snapshot: encode_folders", t, std::to_string(body.folders) + " folders, " + std::to_string(body.raw.size()) + " B raw");
  std::FILE* null = std::fopen("/dev/null", "wb");
  std::size_t written = 0;
  SnapshotHeader header;
  header.root = "/huge";
  t = time_runs(reps, [&] {
    const std::string file = write_snapshot(header, body);
    written = std::fwrite(file.data(), 1, file.size(), null);
  });
  row("snapshot: compress and write", t, std::to_string(written) + " B to /dev/null");

  std::size_t exported = 0;
  const ExportSink sink = [&](std::string_view piece) {
    exported += std::fwrite(piece.data(), 1, piece.size(), null);
    return true;
  };
  // Half the runs, but at least one: reps of 5 gives 2, and 1 gives 1.
  t = time_runs(std::max(1, reps / 2), [&] {
    // The sink adds to exported on each call, so without this the row would show the sum of all
    // runs.
    exported = 0;
    export_ncdu(tree, {"huge_tree", 0}, sink);
  });
  row("ncdu export to /dev/null", t, std::to_string(exported >> 20) + " MiB");
  std::fclose(null);
}

void filter_runs(Tree& tree, Commands& commands, const std::vector<Place>& at, int reps) {
  const double n = static_cast<double>(tree.size());
  for (const char* pattern : {"*.iso", "*.jpg", "report"}) {
    FilterSpec spec;
    spec.name = pattern;
    std::unique_ptr<FilterState> state;
    const Timed t = time_runs(std::max(1, reps / 2), [&] { state = compute_filter(tree, spec); });
    std::printf("\nfilter pass \"%s\": %.1f ms [%.1f], %.2f ns/node, %llu matching files, %.1f MiB beside the tree\n",
                pattern, t.median_ms, t.min_ms, t.median_ms * 1e6 / n,
                static_cast<unsigned long long>(state->folders[0].files), mib(state->memory()));
    // The state's figures are printed before this move, which leaves the pointer null.
    tree.set_filter(std::move(state));
    // Only this pattern runs the whole query set; the other two run just the queries whose names
    // start with "matching".
    if (std::strcmp(pattern, "*.jpg") == 0)
      print_queries("bounded queries under the filter \"*.jpg\"", tree, commands, at, reps);
    else
      print_queries(("under the filter \"" + std::string(pattern) + "\"").c_str(), tree, commands, at, reps,
                    "matching");
    // Takes the filter off, so the next pattern and the later whole-tree passes start from an
    // unfiltered tree.
    tree.set_filter(nullptr);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::optional<Options> parsed = parse(argc, argv);
  if (!parsed) {
    std::fputs("usage: huge_tree [NODES[K|M|G]] [--threads N] [--reps N] [--no-trial] [--no-links] [--compact-trial]\n", stderr);
    return 2;
  }
  const Options o = *parsed;
  const int threads = o.threads > 0 ? o.threads : tbb::info::default_concurrency();
  // The limit holds only while this object lives, so it must stay in main's scope.
  tbb::global_control limit(tbb::global_control::max_allowed_parallelism, static_cast<std::size_t>(threads));
  std::printf("huge_tree: %llu nodes, %d threads\n", static_cast<unsigned long long>(o.nodes), threads);

  // Taken before any record exists: the later heap figures are differences from this one.
  const MemoryNow m0 = memory_now();
  auto start = std::chrono::steady_clock::now();
  HugeRecords gen(0x5eed, o.links);
  ScannedDir root = gen.make(o.nodes);
  const double gen_ms = ms_since(start);
  const MemoryNow m1 = memory_now();
  const HugeStats& s = gen.stats();
  const double total = static_cast<double>(s.folders + s.files);
  std::printf("records: %.1f s; %llu folders (%.2f %%), %llu files, %llu linked names (%.2f %%), widest %llu, "
              "deepest %u; names %.2f B on average\n",
              gen_ms / 1000, static_cast<unsigned long long>(s.folders), 100.0 * s.folders / total,
              static_cast<unsigned long long>(s.files), static_cast<unsigned long long>(s.linked),
              100.0 * s.linked / total, static_cast<unsigned long long>(s.widest), s.deepest, s.name_bytes / total);
  std::printf("  name lengths: ");
  // Both ends of a bin are included. The root is in total but has no drawn name, so the shares add
  // up to slightly under 100 %.
  const int bins[][2] = {{1, 9}, {10, 19}, {20, 29}, {30, 39}, {40, 63}, {64, 127}, {128, 255}};
  for (auto [lo, hi] : bins) {
    std::uint64_t c = 0;
    for (int l = lo; l <= hi; ++l) c += s.length_hist[l];
    std::printf("%d-%d %.1f%%  ", lo, hi, 100.0 * c / total);
  }
  std::printf("\n  held by the records: heap %.1f MiB (names %.1f MiB of it), record blocks %.1f MiB; %.1f B/node "
              "(%zu B per folder record, %zu + 4 B per file)\n",
              mib(m1.heap - m0.heap), mib(s.name_heap), mib(m1.records), (m1.heap - m0.heap + m1.records) / total,
              sizeof(ScannedDir), sizeof(ScannedFile));

  // Must come after the records are made and before the build, or the peak would cover more than
  // the build. Where the reset fails, the printed line says so.
  const bool peak_reset = reset_peak();
  start = std::chrono::steady_clock::now();
  Tree tree = build_tree(std::move(root), "/huge");
  const double build_ms = ms_since(start);
  const std::size_t build_peak = peak_resident_bytes();
  // Drops whatever the moved-from record still holds, so it is not counted in the tree's bytes
  // below.
  root = ScannedDir{};
  const MemoryNow m2 = memory_now();
  // Heap growth since m0 plus the record blocks still held. print_breakdown and print_levers both
  // start from this figure, so it is taken before the app state, filters and query caches add to
  // the heap.
  const std::size_t tree_bytes = m2.heap - m0.heap + m2.records;
  std::printf("\nbuild_tree: %.1f s (%.1f ns/node); resident peak during the build %.1f MiB%s\n", build_ms / 1000,
              build_ms * 1e6 / total, mib(build_peak), peak_reset ? "" : " (since start: no reset)");
  std::printf("tree: heap %.1f MiB = %.2f B/node; records left %.1f MiB; resident %.1f MiB", mib(tree_bytes),
              tree_bytes / total, mib(m2.records), mib(m2.rss));
  ::malloc_trim(0);
  std::printf(", %.1f MiB after malloc_trim\n", mib(resident_bytes()));
  print_breakdown(tree, s, tree_bytes);

  std::printf("\nfolders queried\n");
  // Places keep labels and node ids, not pointers, so they stay good when the tree moves into the
  // app state below.
  const std::vector<Place> at = places(tree);
  auto app = std::make_shared<AppState>();
  install_tree(*app, std::move(tree), 0);
  Commands commands(app, nullptr, HostFacilities{});
  // From here on the tree is reached through the app state, since the local one has been moved
  // from. The commands share that state, so a filter set through t also applies to
  // get_matching_files.
  Tree& t = *app->tree;

  print_queries("bounded queries, no filter", t, commands, at, o.reps);
  filter_runs(t, commands, at, o.reps);
  whole_tree_passes(t, o.reps);
  // Stays all zero when the trial is skipped; the null pointer passed below then makes
  // print_levers leave out lever 5 instead of reading these zeros.
  FrontTotals front;
  if (o.trial) front = front_coding_trial(t, at);
  print_levers(t, s, tree_bytes, o.trial ? &front : nullptr);
  if (o.compact) compact_node_trial(t);
  return 0;
}
