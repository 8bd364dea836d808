#include "history_commands.hpp"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <memory>

#include "args.hpp"

#include "history.hpp"
#include "utf8.hpp"
#include "wire.hpp"

namespace tallyroot {
namespace {

Reply ok(std::string json) { return Reply{true, std::move(json)}; }
Reply fail(std::string_view text) { return Reply{false, std::string(text)}; }

constexpr std::string_view kNoScanText = "geen scan";
constexpr std::string_view kStaleScanText = "verouderde scan";

// What a command needs to know of the current tree, read under the shared lock.
struct Current {
  std::shared_ptr<const Tree> tree;
  std::uint64_t generation = 0;
  bool read_only = false;  // opened from a file: it has no history of its own
};

Current current(AppState& app) {
  std::shared_lock lock(app.tree_mutex);
  return Current{app.tree, app.tree_generation, app.tree_read_only};
}

const char* status_name(ChangeStatus status) {
  switch (status) {
    case ChangeStatus::added: return "new";
    case ChangeStatus::grown: return "grown";
    case ChangeStatus::shrunk: return "shrunk";
    case ChangeStatus::gone: return "gone";
  }
  return "grown";
}

void write_changes(std::string& out, const std::vector<Change>& changes) {
  out += '[';
  for (std::size_t i = 0; i < changes.size(); ++i) {
    const Change& c = changes[i];
    if (i) out += ',';
    out += "{\"id\":";
    write_uint(out, c.id);
    out += ",\"name\":";
    write_string(out, c.name);
    out += ",\"path\":";
    write_string(out, c.path);
    out += ",\"size\":";
    write_uint(out, c.size);
    out += ",\"before\":";
    write_uint(out, c.before);
    out += ",\"status\":\"";
    out += status_name(c.status);
    out += "\"}";
  }
  out += ']';
}

Reply list_snapshots(AppState& app) {
  const Current now = current(app);
  if (!app.history || !now.tree || now.read_only || now.tree->size() == 0) return ok("[]");
  const History& history = *app.history;
  std::string out = "[";
  bool first = true;
  for (const StoredSnapshot& s : history.store().list(now.tree->name(0), now.tree->apparent())) {
    // The snapshot of the tree on screen compares with nothing.
    if (s.header.session == history.session() && s.header.generation == now.generation) continue;
    if (!first) out += ',';
    first = false;
    out += "{\"key\":";
    write_string(out, s.key);
    out += ",\"time\":";
    write_int(out, s.header.time);
    out += ",\"size\":";
    write_uint(out, s.header.size);
    out += ",\"files\":";
    write_uint(out, s.header.files);
    out += '}';
  }
  out += ']';
  return ok(std::move(out));
}

Reply compare_snapshot(AppState& app, std::uint64_t scan_id, const std::optional<std::string>& key) {
  const Current now = current(app);
  if (!now.tree) return fail(kNoScanText);
  if (scan_id != now.generation) return fail(kStaleScanText);
  if (!key) {
    if (app.history) app.history->set_baseline(nullptr);
    return ok("null");
  }
  if (now.read_only) return fail(kReadOnlyScan);
  if (!app.history) return fail(kNotFound);
  LoadedSnapshot loaded = app.history->store().load(now.tree->name(0), now.tree->apparent(), *key);
  if (!loaded.found) return fail(kNotFound);
  if (!loaded.snapshot) return fail(kUnreadableSnapshot);

  auto baseline = std::make_shared<Baseline>();
  baseline->generation = now.generation;
  baseline->key = *key;
  baseline->snapshot = std::move(*loaded.snapshot);
  std::uint64_t size = 0;
  {
    std::shared_lock lock(app.tree_mutex);
    if (app.tree_generation != now.generation) return fail(kStaleScanText);
    match_baseline(*now.tree, *baseline);
    size = now.tree->node(0).size;
  }
  std::string out = "{\"key\":";
  write_string(out, baseline->key);
  out += ",\"time\":";
  write_int(out, baseline->snapshot.header.time);
  out += ",\"before\":";
  write_uint(out, baseline->snapshot.header.size);
  out += ",\"size\":";
  write_uint(out, size);
  out += '}';
  app.history->set_baseline(std::move(baseline));
  return ok(std::move(out));
}

Reply get_changes(AppState& app, const std::vector<std::uint32_t>& ids) {
  std::shared_ptr<const Baseline> baseline = app.history ? app.history->baseline() : nullptr;
  std::vector<std::optional<std::uint64_t>> sizes(ids.size());
  if (baseline) {
    std::shared_lock lock(app.tree_mutex);
    if (app.tree && app.tree_generation == baseline->generation) sizes = baseline_sizes(*app.tree, *baseline, ids);
  }
  std::string out = "[";
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    if (i) out += ',';
    if (sizes[i]) {
      write_uint(out, *sizes[i]);
    } else {
      out += "null";
    }
  }
  out += ']';
  return ok(std::move(out));
}

Reply get_growth(AppState& app, std::uint64_t limit) {
  std::shared_ptr<const Baseline> baseline = app.history ? app.history->baseline() : nullptr;
  if (!baseline) return fail(kNoComparison);
  Growth growth;
  {
    std::shared_lock lock(app.tree_mutex);
    if (!app.tree || app.tree_generation != baseline->generation) return fail(kNoComparison);
    growth = growth_since(*app.tree, *baseline, limit);
  }
  std::string out = "{\"grew\":";
  write_changes(out, growth.grew);
  out += ",\"shrank\":";
  write_changes(out, growth.shrank);
  out += '}';
  return ok(std::move(out));
}

Reply clear_history(AppState& app) {
  std::uint64_t removed = 0;
  if (app.history) {
    app.history->set_baseline(nullptr);
    removed = app.history->store().clear();
  }
  std::string out = "{\"removed\":";
  write_uint(out, removed);
  out += '}';
  return ok(std::move(out));
}

}  // namespace

void open_history(AppState& app, const std::string& data_folder) {
  if (data_folder.empty() || app.history) return;
  // A folder another user could change or swap is not used at all: scans go
  // on without a history.
  if (auto why = HistoryStore(data_folder).check()) {
    std::string line = "tallyroot: no history of scans is kept: " + to_utf8_lossy(*why);
    std::replace_if(line.begin(), line.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; }, '?');
    std::fprintf(stderr, "%s\n", line.c_str());
    return;
  }
  app.history = std::make_shared<History>(data_folder, app.tree_mutex);
}

void save_to_history(AppState& app, std::uint64_t generation) {
  if (!app.history) return;
  std::shared_ptr<const Tree> tree;
  {
    std::shared_lock lock(app.tree_mutex);
    if (app.tree_generation == generation) tree = app.tree;
  }
  app.history->save_later(std::move(tree), generation);
}

std::optional<Reply> history_command(AppState& app, std::string_view command, std::string_view args_json) {
  static constexpr std::string_view kCommands[] = {"list_snapshots", "compare_snapshot", "get_changes", "get_growth",
                                                   "clear_history"};
  if (std::find(std::begin(kCommands), std::end(kCommands), command) == std::end(kCommands)) return std::nullopt;
  ArgReader args(command, args_json);
  if (!args.ok()) return fail(*args.error());
  if (command == "list_snapshots") return list_snapshots(app);
  if (command == "clear_history") return clear_history(app);
  if (command == "compare_snapshot") {
    std::uint64_t scan_id = 0;
    std::optional<std::string> key;
    if (!args.u64("scanId", scan_id) || !args.nullable_string("key", key)) return fail(*args.error());
    return compare_snapshot(app, scan_id, key);
  }
  if (command == "get_changes") {
    std::vector<std::uint32_t> ids;
    if (!args.u32_array("ids", ids)) return fail(*args.error());
    if (ids.size() > kMaxChangeIds) {
      return fail("invalid argument \"ids\" for command " + printable_command(command) + ": more than " +
                  std::to_string(kMaxChangeIds) + " ids");
    }
    return get_changes(app, ids);
  }
  if (command == "get_growth") {
    std::uint64_t limit = 0;
    if (!args.u64("limit", limit)) return fail(*args.error());
    return get_growth(app, limit);
  }
  return fail("unknown command " + printable_command(command));  // not reached: checked above
}

}  // namespace tallyroot
