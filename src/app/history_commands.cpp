/*
 * Answers the history commands by reading AppState under a shared lock on tree_mutex and building
 * JSON replies. compare_snapshot matches a stored snapshot with the current tree and publishes it
 * as the baseline, which get_changes and get_growth then read. A baseline holds node ids of one
 * tree, so its generation is compared with the tree's under the lock before it is used. The
 * history exists only once open_history has accepted the data folder; until then the commands give
 * empty or failing replies.
 */
#include "app/history_commands.hpp"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "app/history.hpp"
#include "utf8.hpp"
#include "app/wire.hpp"

namespace tallyroot::handlers {
namespace {

const char* status_name(ChangeStatus status) {
  switch (status) {
    case ChangeStatus::past: return "past";
    case ChangeStatus::grown: return "grown";
    case ChangeStatus::shrunk: return "shrunk";
    case ChangeStatus::gone: return "gone";
  }
  return "grown";
}

void write_change(std::string& out, const Change& c) {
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
  // The status needs no write_string: status_name yields fixed plain words, while name and path
  // hold raw bytes from the disk.
  out += ",\"status\":\"";
  out += status_name(c.status);
  out += "\"}";
}

void write_snapshot_entry(std::string& out, const StoredSnapshot& s) {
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

}  // namespace

Reply list_snapshots(CommandContext& c, const NoArgs&) {
  AppState& app = *c.app;
  std::shared_ptr<const Tree> tree;
  std::uint64_t generation = 0;
  bool read_only = false;
  {
    // Tree and generation are copied under one lock so that they belong together; the shared
    // pointer keeps the tree alive while the store is read afterwards.
    std::shared_lock lock(app.tree_mutex);
    tree = app.tree;
    generation = app.tree_generation;
    read_only = app.tree_read_only;  // opened from a file: it has no history of its own
  }
  if (!app.history || !tree || read_only || tree->size() == 0) return ok("[]");
  const History& history = *app.history;
  std::vector<StoredSnapshot> offered = history.store().list(tree->name(0), tree->apparent());
  // The snapshot of the tree on screen compares with nothing.
  std::erase_if(offered, [&](const StoredSnapshot& s) {
    // Both numbers must agree, since a snapshot from an earlier run can carry the same generation.
    return s.header.session == history.session() && s.header.generation == generation;
  });
  std::string out;
  write_array(out, offered, write_snapshot_entry);
  return ok(std::move(out));
}

Reply compare_snapshot(CommandContext& c, const CompareArgs& a) {
  AppState& app = *c.app;
  const std::shared_ptr<const Tree> tree = c.slot.tree();
  const std::uint64_t generation = c.slot.generation();
  // The snapshot is read from the disk without the lock.
  c.slot.release();
  if (!a.key) {
    if (app.history) app.history->set_baseline(nullptr);
    return ok("null");
  }
  if (!app.history) return fail(kNotFound);
  LoadedSnapshot loaded = app.history->store().load(tree->name(0), tree->apparent(), *a.key);
  // Not found and unreadable are told apart: `found` without a snapshot means that the file is
  // there but could not be used. Either failure leaves the earlier baseline in place.
  if (!loaded.found) return fail(kNotFound);
  if (!loaded.snapshot) return fail(kUnreadableSnapshot);

  auto baseline = std::make_shared<Baseline>();
  baseline->generation = generation;
  baseline->key = *a.key;
  baseline->snapshot = std::move(*loaded.snapshot);
  std::uint64_t size = 0;
  {
    std::shared_lock lock(app.tree_mutex);
    // Another scan may have replaced the tree during the disk read. Matching under the same lock
    // as this test keeps the ids stored in the baseline those of this generation.
    if (app.tree_generation != generation) return fail(kStaleScan);
    match_baseline(*tree, *baseline);
    size = tree->node(0).size;
  }
  std::string out = "{\"key\":";
  write_string(out, baseline->key);
  out += ",\"time\":";
  write_int(out, baseline->snapshot.header.time);
  out += ",\"before\":";
  write_uint(out, baseline->snapshot.header.size);
  out += ",\"size\":";
  write_uint(out, size);
  out += ",\"threshold\":";
  write_uint(out, baseline->snapshot.header.threshold);
  out += '}';
  // Published last, once it is fully matched: the move empties `baseline`, so the reply above has
  // to be built first.
  app.history->set_baseline(std::move(baseline));
  return ok(std::move(out));
}

Reply get_changes(CommandContext& c, const ChangesArgs& a) {
  AppState& app = *c.app;
  const std::vector<std::uint32_t>& ids = a.ids.ids;
  std::shared_ptr<const Baseline> baseline = app.history ? app.history->baseline() : nullptr;
  // Entries start as unknown, so with no baseline, or one of another tree, the reply still holds
  // one null per id.
  std::vector<SizeThen> sizes(ids.size());
  if (baseline) {
    std::shared_lock lock(app.tree_mutex);
    if (app.tree && app.tree_generation == baseline->generation) sizes = baseline_sizes(*app.tree, *baseline, ids);
  }
  std::string out;
  write_array(out, sizes, [](std::string& o, const SizeThen& then) {
    switch (then.kind) {
      case SizeThen::Kind::size: write_uint(o, then.size); break;
      case SizeThen::Kind::past: o += "\"past\""; break;
      case SizeThen::Kind::unknown: o += "null"; break;
    }
  });
  return ok(std::move(out));
}

Reply get_growth(CommandContext& c, const GrowthArgs& a) {
  AppState& app = *c.app;
  std::shared_ptr<const Baseline> baseline = app.history ? app.history->baseline() : nullptr;
  if (!baseline) return fail(kNoComparison);
  Growth growth;
  {
    std::shared_lock lock(app.tree_mutex);
    if (!app.tree || app.tree_generation != baseline->generation) return fail(kNoComparison);
    // The changes own copies of their names and paths, so the reply can be written after the lock
    // is gone.
    growth = growth_since(*app.tree, *baseline, a.limit);
  }
  std::string out = "{\"grew\":";
  write_array(out, growth.grew, write_change);
  out += ",\"shrank\":";
  write_array(out, growth.shrank, write_change);
  out += ",\"threshold\":";
  write_uint(out, baseline->snapshot.header.threshold);
  out += '}';
  return ok(std::move(out));
}

Reply clear_history(CommandContext& c, const NoArgs&) {
  AppState& app = *c.app;
  std::uint64_t removed = 0;
  if (app.history) {
    // Dropped before the files go, so that get_growth stops answering from a snapshot that is
    // being removed.
    app.history->set_baseline(nullptr);
    removed = app.history->store().clear();
  }
  std::string out = "{\"removed\":";
  write_uint(out, removed);
  out += '}';
  return ok(std::move(out));
}

}  // namespace tallyroot::handlers

namespace tallyroot {

void open_history(AppState& app, const std::string& data_folder) {
  if (data_folder.empty() || app.history) return;
  // A folder another user could change or swap is not used at all: scans go
  // on without a history.
  if (auto why = HistoryStore(data_folder).check()) {
    std::string line = "tallyroot: no history of scans is kept: " + to_utf8_lossy(*why);
    // A line break in a path would split the message. The cast matters where char is signed: the
    // UTF-8 byte 0xC3 would be -61 there, below 0x20, and turn into a question mark.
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
    // When the generation has moved on, `tree` stays null and is handed to save_later like that.
    if (app.tree_generation == generation) tree = app.tree;
  }
  app.history->save_later(std::move(tree), generation);
}

}  // namespace tallyroot
