#include "ncdu_export.hpp"

#include "task_handoff.hpp"

#include <oneapi/tbb/parallel_pipeline.h>
#include <oneapi/tbb/task_arena.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <memory>
#include <mutex>
#include <vector>

#include "cpu_budget.hpp"
#include "largest_index.hpp"

namespace tallyroot {
namespace {

void append_uint(std::string& out, std::uint64_t v) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

void append_int(std::string& out, std::int64_t v) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

// The members of one entry after its name.
void append_info(std::string& out, const Tree& tree, NodeId id) {
  const Node& n = tree.node(id);
  std::uint64_t size = 0, other = 0;
  if (n.is_folder()) {
    size = tree.own_size(id);
    other = tree.other_size(id);
  } else {
    size = tree.file_size(id);
    other = tree.other_size(id);
  }
  const std::uint64_t asize = tree.apparent() ? size : other;
  const std::uint64_t dsize = tree.apparent() ? other : size;
  if (asize != 0) {
    out += ",\"asize\":";
    append_uint(out, asize);
  }
  if (dsize != 0) {
    out += ",\"dsize\":";
    append_uint(out, dsize);
  }
  if (const LinkedName* l = tree.linked(id)) {
    out += ",\"ino\":";
    append_uint(out, l->inode);
    out += ",\"hlnkc\":true,\"nlink\":";
    append_uint(out, l->links);
  }
  out += ",\"mtime\":";
  append_int(out, n.modified);
  if (n.is_folder() && (n.flags & kDenied)) out += ",\"read_error\":true";
  out += '}';
}

void append_entry_start(std::string& out, const Tree& tree, NodeId id) {
  out += "{\"name\":";
  append_ncdu_string(out, tree.name(id));
  append_info(out, tree, id);
}

// An entry the scan left out, as ncdu writes one: an info object marked
// "excluded":"pattern", with what was known of it when it was listed.
void append_excluded(std::string& out, const ExcludedEntry& e, bool apparent) {
  out += ",\n{\"name\":";
  append_ncdu_string(out, e.name);
  const std::uint64_t asize = apparent ? e.size : e.other;
  const std::uint64_t dsize = apparent ? e.other : e.size;
  if (asize != 0) {
    out += ",\"asize\":";
    append_uint(out, asize);
  }
  if (dsize != 0) {
    out += ",\"dsize\":";
    append_uint(out, dsize);
  }
  out += ",\"mtime\":";
  append_int(out, e.modified);
  out += ",\"excluded\":\"pattern\"}";
}

// Writes the left-out entries of the folder `id`; `next` walks the list,
// which is ordered by folder as the ids are.
void append_excluded_of(std::string& out, const Tree& tree, NodeId id, std::size_t& next) {
  if (!tree.excluded) return;
  const std::vector<ExcludedEntry>& all = tree.excluded->entries;
  while (next < all.size() && all[next].parent < id) ++next;  // below a removed folder
  for (; next < all.size() && all[next].parent == id; ++next) append_excluded(out, all[next], tree.apparent());
}

// A run of ids, written on its own: the text of every node shown among them
// (from the comma before its first one), the parent of the first and the
// folders open after the last.
struct Run {
  NodeId begin = 0, end = 0;
  std::string text;
  NodeId first_parent = kNoNode;
  std::vector<NodeId> open;
  bool empty = true;  // every id in the run lies below a removed node
  bool bad = false;   // not in pre-order
};

// The first id from `id` on that an export shows: one not below a removed
// node (the scanned folder itself always shows).
NodeId first_shown(const Tree& tree, NodeId id) {
  while (id < tree.size()) {
    NodeId removed = kNoNode;
    for (NodeId at = id; at != 0;) {
      const Node& n = tree.node(at);
      if (n.is_removed()) removed = at;
      if (n.parent >= at) break;  // not in pre-order: the run finds it out
      at = n.parent;
    }
    if (removed == kNoNode) return id;
    id = subtree_end(tree, removed);
  }
  return id;
}

// The folders above `id`, the scanned folder first; false when a parent does
// not come before its child.
bool folders_above(const Tree& tree, NodeId id, std::vector<NodeId>& out) {
  out.clear();
  for (NodeId at = id; at != 0;) {
    const NodeId parent = tree.node(at).parent;
    if (parent >= at) return false;
    out.push_back(parent);
    at = parent;
  }
  std::reverse(out.begin(), out.end());
  return true;
}

// The nodes in id order, which is the tree's pre-order (each folder's files,
// then its subfolders) as it was built. A file read back therefore builds the
// same ids, and so the same choice of which name of a hard-linked file
// carries its size. `open` holds the folders not yet closed, innermost last;
// a moved node is left out with all below it.
void write_ids(const Tree& tree, Run& run) {
  run.text.clear();
  run.open.clear();
  run.empty = true;
  run.bad = false;
  NodeId id = first_shown(tree, run.begin);
  if (id >= run.end) return;
  run.empty = false;
  run.first_parent = tree.node(id).parent;
  std::vector<NodeId>& open = run.open;
  if (!folders_above(tree, id, open)) {
    run.bad = true;
    return;
  }
  std::size_t next_excluded = 0;
  if (tree.excluded) {
    const std::vector<ExcludedEntry>& all = tree.excluded->entries;
    next_excluded = static_cast<std::size_t>(
        std::partition_point(all.begin(), all.end(), [id](const ExcludedEntry& e) { return e.parent < id; }) -
        all.begin());
  }
  std::string& out = run.text;
  out.reserve(std::size_t{run.end - run.begin} * 96);
  while (id < run.end) {
    const Node& n = tree.node(id);
    if (n.is_removed()) {
      id = subtree_end(tree, id);
      continue;
    }
    while (!open.empty() && open.back() != n.parent) {
      out += ']';
      open.pop_back();
    }
    if (open.empty()) {  // not in pre-order: no tree this export can write
      run.bad = true;
      return;
    }
    out += ",\n";
    if (n.is_folder()) {
      out += '[';
      append_entry_start(out, tree, id);
      append_excluded_of(out, tree, id, next_excluded);
      open.push_back(id);
    } else {
      append_entry_start(out, tree, id);
    }
    ++id;
  }
}

// Closes the folders of `open` below `parent` into `closing`; false when
// `parent` is not open.
bool close_to(std::vector<NodeId>& open, NodeId parent, std::string& closing) {
  closing.clear();
  while (!open.empty() && open.back() != parent) {
    closing += ']';
    open.pop_back();
  }
  return !open.empty();
}

}  // namespace

void append_ncdu_string(std::string& out, std::string_view name) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  std::size_t plain = 0;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const auto c = static_cast<unsigned char>(name[i]);
    if (c >= 0x20 && c != '"' && c != '\\' && c != 0x7f) continue;
    out.append(name.data() + plain, i - plain);
    plain = i + 1;
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      default:
        out += "\\u00";
        out += kHex[c >> 4];
        out += kHex[c & 15];
    }
  }
  out.append(name.data() + plain, name.size() - plain);
  out += '"';
}

bool export_ncdu(const Tree& tree, const ExportHeader& header, const ExportSink& sink, std::uint32_t run_nodes) {
  run_nodes = std::max<std::uint32_t>(run_nodes, 1);
  std::string head;
  head += "[1,2,{\"progname\":\"tallyroot\",\"progver\":";
  append_ncdu_string(head, header.progver);
  head += ",\"timestamp\":";
  append_int(head, header.timestamp);
  head += "},\n";
  if (tree.size() == 0) return false;
  head += '[';
  append_entry_start(head, tree, 0);
  std::size_t root_excluded = 0;
  append_excluded_of(head, tree, 0, root_excluded);
  if (!sink(head)) return false;

  // The other nodes go in runs of ids, written in parallel and passed to
  // the sink in order. Between two runs come the closing brackets of the
  // folders that the first one leaves open and the second one does not.
  std::vector<NodeId> open{0};
  std::atomic<bool> failed{false};
  NodeId next = 1;
  std::string closing;
  // Runs are used again, with their buffers, once written.
  std::vector<std::unique_ptr<Run>> runs;
  std::vector<Run*> spare;
  std::mutex spare_mutex;
  const auto take_run = [&] {
    std::lock_guard lock(spare_mutex);
    if (spare.empty()) return runs.emplace_back(std::make_unique<Run>()).get();
    Run* run = spare.back();
    spare.pop_back();
    return run;
  };
  const auto write_run = [&](Run* run) {
    if (!failed.load(std::memory_order_relaxed) && !run->empty) {
      if (run->bad || !close_to(open, run->first_parent, closing) || (!closing.empty() && !sink(closing)) ||
          !sink(run->text)) {
        failed.store(true, std::memory_order_relaxed);
      } else {
        open.swap(run->open);
      }
    }
    std::lock_guard lock(spare_mutex);
    spare.push_back(run);
  };
  const unsigned threads = std::clamp(cpu_budget(), 1u, 16u);
  // Each stage hands its run on, and the end of the pipeline hands them all back.
  TaskHandoff handoff;
  tbb::task_arena arena(static_cast<int>(threads));
  arena.execute([&] {
    tbb::parallel_pipeline(
        2 * threads + 1,
        tbb::make_filter<void, Run*>(tbb::filter_mode::serial_in_order,
                                     [&](tbb::flow_control& fc) -> Run* {
                                       if (next >= tree.size() || failed.load(std::memory_order_relaxed)) {
                                         fc.stop();
                                         return nullptr;
                                       }
                                       Run* run = take_run();
                                       run->begin = next;
                                       run->end = static_cast<NodeId>(
                                           std::min<std::size_t>(tree.size(), std::size_t{next} + run_nodes));
                                       next = run->end;
                                       handoff.task_done();
                                       return run;
                                     }) &
            tbb::make_filter<Run*, Run*>(tbb::filter_mode::parallel,
                                         [&](Run* run) {
                                           handoff.after_wait();
                                           if (!failed.load(std::memory_order_relaxed)) write_ids(tree, *run);
                                           handoff.task_done();
                                           return run;
                                         }) &
            tbb::make_filter<Run*, void>(tbb::filter_mode::serial_in_order, [&](Run* run) {
              handoff.after_wait();
              write_run(run);
              handoff.task_done();
            }));
  });
  handoff.after_wait();
  if (failed.load()) return false;
  std::string end(open.size(), ']');
  end += "]\n";
  return sink(end);
}

}  // namespace tallyroot
