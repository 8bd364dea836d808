#include "commands.hpp"

#include <algorithm>
#include <iterator>

#include "args.hpp"
#include "drives.hpp"
#include "folder_list.hpp"
#include "history_commands.hpp"
#include "queries.hpp"
#include "saved_scans.hpp"
#include "scan_job.hpp"
#include "trash_ops.hpp"
#include "wire.hpp"

namespace tallyroot {
namespace {

// Events of a surface built without a sink go nowhere.
class NoSink : public EventSink {
 public:
  void emit(std::string_view, std::string) override {}
};

constexpr std::size_t kMaxCrumbLists = 1000;

Reply ok(std::string json) { return Reply{true, std::move(json)}; }
Reply fail(std::string_view text) { return Reply{false, std::string(text)}; }

// Runs a query on the current tree under the shared lock. The lock covers the
// query only: the tree is kept alive by `tree`, so the answer (whose names
// point into it) can be encoded after the lock is released.
template <typename Query>
auto read_tree(AppState& app, std::shared_ptr<const Tree>& tree, Query&& query) {
  std::shared_lock lock(app.tree_mutex);
  tree = app.tree;
  using Result = decltype(query(*tree));
  if (!tree) return std::optional<Result>{};
  return std::optional<Result>{query(*tree)};
}

}  // namespace

Commands::Commands(std::shared_ptr<AppState> app, std::shared_ptr<EventSink> sink, HostFacilities facilities)
    : app_(std::move(app)), sink_(std::move(sink)), facilities_(std::move(facilities)) {
  if (!sink_) sink_ = std::make_shared<NoSink>();
  open_history(*app_, facilities_.data_folder);
}

Reply Commands::call(std::string_view command, std::string_view args_json) {
  if (auto reply = history_command(*app_, command, args_json)) return std::move(*reply);
  static constexpr std::string_view kCommands[] = {
      "list_drives", "start_scan",     "cancel_scan", "get_view",    "get_children", "get_crumbs",
      "get_largest", "get_categories", "reveal",      "trash_items", "undo_trash",   "get_path",
      "list_folders", "export_scan",    "open_scan",   "get_crumb_lists"};
  if (std::find(std::begin(kCommands), std::end(kCommands), command) == std::end(kCommands)) {
    return fail("unknown command " + printable_command(command));
  }
  ArgReader args(command, args_json);
  if (!args.ok()) return fail(*args.error());
  std::shared_ptr<const Tree> tree;
  std::string out;

  if (command == "list_drives") return list_drives();
  if (command == "cancel_scan") return cancel_scan();
  if (command == "undo_trash") return undo();

  if (command == "start_scan") {
    std::string path;
    bool apparent = false;
    if (!args.string("path", path) || !args.optional_boolean("apparent", apparent)) return fail(*args.error());
    return start_scan(std::move(path), apparent);
  }

  if (command == "list_folders") {
    std::string path;
    bool files = false;
    if (!args.string("path", path) || !args.optional_boolean("files", files)) return fail(*args.error());
    return list_folders(path, files);
  }

  if (command == "export_scan") {
    std::string path;
    std::uint64_t scan_id = 0;
    if (!args.string("path", path) || !args.u64("scanId", scan_id)) return fail(*args.error());
    return export_scan(*app_, path, scan_id);
  }

  if (command == "open_scan") {
    std::string path;
    bool apparent = false;
    if (!args.string("path", path) || !args.optional_boolean("apparent", apparent)) return fail(*args.error());
    return open_scan(app_, path, apparent);
  }

  if (command == "get_view") {
    std::uint32_t id = 0, depth = 0;
    double ratio = 0;
    if (!args.u32("id", id) || !args.u32("depth", depth) || !args.number("minRatio", ratio)) {
      return fail(*args.error());
    }
    auto view = read_tree(*app_, tree, [&](const Tree& t) { return view_slice(t, id, depth, ratio); });
    if (!view || !*view) return fail(kUnknown);
    write_view_node(out, **view);
    return ok(std::move(out));
  }

  if (command == "get_children") {
    std::uint32_t id = 0;
    std::uint64_t offset = 0, limit = 0;
    if (!args.u32("id", id) || !args.u64("offset", offset) || !args.u64("limit", limit)) return fail(*args.error());
    auto items = read_tree(*app_, tree, [&](const Tree& t) { return children_page(t, id, offset, limit); });
    write_items(out, items ? *items : std::vector<Item>{});
    return ok(std::move(out));
  }

  if (command == "get_crumbs") {
    std::uint32_t id = 0;
    if (!args.u32("id", id)) return fail(*args.error());
    auto crumbs = read_tree(*app_, tree, [&](const Tree& t) { return crumb_trail(t, id); });
    write_crumbs(out, crumbs ? *crumbs : std::vector<Crumb>{});
    return ok(std::move(out));
  }

  // The crumbs of many nodes in one answer, parallel to `ids`, for lists
  // that show where each of their items lies.
  if (command == "get_crumb_lists") {
    std::vector<std::uint32_t> ids;
    if (!args.u32_array("ids", ids)) return fail(*args.error());
    if (ids.size() > kMaxCrumbLists) return fail("te veel ids");
    auto lists = read_tree(*app_, tree, [&](const Tree& t) {
      std::vector<std::vector<Crumb>> all;
      all.reserve(ids.size());
      for (NodeId id : ids) all.push_back(crumb_trail(t, id));
      return all;
    });
    out += '[';
    for (std::size_t i = 0; i < ids.size(); ++i) {
      if (i) out += ',';
      write_crumbs(out, lists ? (*lists)[i] : std::vector<Crumb>{});
    }
    out += ']';
    return ok(std::move(out));
  }

  if (command == "get_largest") {
    std::uint32_t id = 0;
    std::uint64_t limit = 0;
    if (!args.u32("id", id) || !args.u64("limit", limit)) return fail(*args.error());
    auto items = read_tree(*app_, tree, [&](const Tree& t) { return largest_files(t, id, limit); });
    write_items(out, items ? *items : std::vector<Item>{});
    return ok(std::move(out));
  }

  if (command == "get_categories") {
    std::uint32_t id = 0;
    if (!args.u32("id", id)) return fail(*args.error());
    auto totals = read_tree(*app_, tree, [&](const Tree& t) { return category_totals(t, id); });
    write_totals(out, totals ? *totals : CategoryTotals{});
    return ok(std::move(out));
  }

  if (command == "get_path") {
    std::uint32_t id = 0;
    if (!args.u32("id", id)) return fail(*args.error());
    auto path = read_tree(*app_, tree, [&](const Tree& t) { return node_path(t, id); });
    if (!path || !*path) return fail(kUnknown);
    write_string(out, **path);
    return ok(std::move(out));
  }

  if (command == "reveal") {
    std::uint32_t id = 0;
    if (!args.u32("id", id)) return fail(*args.error());
    return reveal(id);
  }

  if (command == "trash_items") {
    std::vector<std::uint32_t> ids;
    std::uint64_t scan_id = 0;
    if (!args.u32_array("ids", ids) || !args.u64("scanId", scan_id)) return fail(*args.error());
    return trash(scan_id, ids);
  }

  return fail("unknown command " + printable_command(command));  // not reached: checked above
}

Reply Commands::list_drives() {
  std::string out;
  write_drives(out, tallyroot::list_drives());
  return ok(std::move(out));
}

Reply Commands::start_scan(std::string path, bool apparent) {
  auto scan = std::make_shared<ScanState>();
  scan->apparent = apparent;
  std::uint64_t job = 0;
  {
    std::lock_guard lock(app_->job_mutex);
    if (app_->job) app_->job->cancel.store(true);
    cancel_opening(*app_);
    app_->job = scan;
    job = ++app_->jobs_started;
  }
  {
    std::lock_guard lock(app_->last_move_mutex);
    app_->last_move = {};
  }
  spawn_scan(app_, resolve_shown_path(path), std::move(scan), sink_, job);
  return ok("null");
}

// Stop: the running scan and the saved scan being read alike.
Reply Commands::cancel_scan() {
  std::lock_guard lock(app_->job_mutex);
  if (app_->job) app_->job->cancel.store(true);
  cancel_opening(*app_);
  return ok("null");
}

Reply Commands::trash(std::uint64_t scan_id, const std::vector<NodeId>& ids) {
  TrashOutcome outcome = trash_items(*app_, scan_id, ids);
  if (outcome.error) return fail(*outcome.error);
  std::string out;
  write_trash_result(out, outcome.result);
  return ok(std::move(out));
}

Reply Commands::undo() {
  UndoOutcome outcome = undo_trash(*app_);
  if (outcome.error) return fail(*outcome.error);
  std::string out;
  write_uint(out, outcome.restored);
  return ok(std::move(out));
}

Reply Commands::reveal(NodeId id) {
  std::optional<std::string> path;
  {
    std::shared_lock lock(app_->tree_mutex);
    if (app_->tree && app_->tree_read_only) return fail(kReadOnlyScan);
    if (app_->tree) path = node_path(*app_->tree, id);
  }
  if (!path) return fail(kUnknown);
  if (!facilities_.reveal) return fail(kNoFileManager);
  if (auto error = facilities_.reveal(*path)) return fail(*error);
  return ok("null");
}

// Read-only: the folder dialog of the browser mode browses with it.
Reply Commands::list_folders(const std::string& path, bool files) {
  FolderListOutcome outcome = list_subfolders(path, kMaxSubfolders, files);
  if (!outcome.listing) return fail(outcome.error);
  std::string out;
  write_folder_listing(out, *outcome.listing);
  return ok(std::move(out));
}

}  // namespace tallyroot
