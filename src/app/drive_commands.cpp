/*
 * Answers with JSON what the trash on the drives holds and how a drive's used space is made up,
 * and opens the trash through the host's facility. Measuring runs against a deadline, so a large
 * trash gives a partial answer and not a long wait. For the account, the system's facts are
 * gathered with the tree slot released, then joined with the tree under a shared lock.
 */
#include "app/drive_commands.hpp"

#include "app/drive_account.hpp"
#include "app/drives.hpp"
#include "app/wire.hpp"

namespace tallyroot::handlers {
namespace {

Deadline budget_end() { return std::chrono::steady_clock::now() + kTrashMeasureBudget; }

void write_mount_usage(std::string& out, const MountUsage& m) {
  out += "{\"path\":";
  write_string(out, m.path);
  out += ",\"used\":";
  write_uint(out, m.used);
  out += '}';
}

// The parts can be added up by the reader: with used 100, counted 70, trash 20 and trashCounted 5,
// 15 of the trash lies beyond the count, which leaves a rest of 15.
void write_account(std::string& out, const DriveAccount& a) {
  out += "{\"used\":";
  write_uint(out, a.used);
  out += ",\"counted\":";
  write_uint(out, a.counted);
  out += ",\"measure\":";
  write_string(out, a.apparent ? "apparent" : "disk");
  out += ",\"denied\":";
  write_uint(out, a.denied);
  out += ",\"mounts\":";
  write_array(out, a.below, write_mount_usage);
  out += ",\"trash\":";
  write_uint(out, a.trash);
  out += ",\"trashCounted\":";
  write_uint(out, a.trash_counted);
  out += ",\"trashComplete\":";
  write_bool(out, a.trash_complete);
  out += ",\"rest\":";
  write_uint(out, a.rest);
  out += ",\"clamped\":";
  write_bool(out, a.clamped);
  out += '}';
}

}  // namespace

Reply get_trash_usage(CommandContext&, const NoArgs&) {
  // One deadline serves all drives: if the first takes 1400 ms of the 1500, the others share the
  // last 100.
  const Deadline end = budget_end();
  std::string out = "[";
  bool first = true;
  for (const Drive& drive : list_drives()) {
    const TrashUsage usage = trash_usage(drive.path, end);
    if (!first) out += ',';
    first = false;
    out += "{\"path\":";
    write_string(out, drive.path);
    out += ",\"bytes\":";
    write_uint(out, usage.bytes);
    out += ",\"complete\":";
    write_bool(out, usage.complete);
    out += '}';
  }
  out += ']';
  return ok(std::move(out));
}

Reply get_drive_account(CommandContext& c, const AccountArgs& a) {
  if (c.slot.read_only()) return ok("null");  // a saved scan's disk may not be this one
  // Copied, because the tree that owns the name may be replaced once the slot is released.
  const std::string root(c.slot.tree()->name(0));
  // The disk is asked without the lock; the tree is read under it again,
  // and only when it is still the one the page named.
  c.slot.release();
  const auto facts = drive_facts(root, budget_end());
  if (!facts) return ok("null");
  std::shared_lock lock(c.app->tree_mutex);
  if (!c.app->tree || c.app->tree_generation != a.scan_id) return fail(kStaleScan);
  const DriveAccount account = account_drive(*c.app->tree, *facts);
  lock.unlock();
  std::string out;
  write_account(out, account);
  return ok(std::move(out));
}

Reply open_trash(CommandContext& c, const NoArgs&) {
  if (!c.facilities.open_trash) return fail(kNoFileManager);
  if (auto error = c.facilities.open_trash()) return fail(*error);
  return ok("null");
}

}  // namespace tallyroot::handlers
