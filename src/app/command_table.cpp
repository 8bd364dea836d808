#include "app/command_table.hpp"

#include <algorithm>

#include "app/drive_commands.hpp"
#include "app/filter_commands.hpp"
#include "app/folder_commands.hpp"
#include "app/follow_commands.hpp"
#include "app/history_commands.hpp"
#include "app/refresh_commands.hpp"
#include "app/saved_scans.hpp"
#include "app/scan_commands.hpp"
#include "app/trash_commands.hpp"
#include "app/user_folder_commands.hpp"
#include "app/view_commands.hpp"

namespace tallyroot {
namespace {

using namespace handlers;

constexpr CommandEntry kCommands[] = {
    // The scan.
    command<start_scan>("start_scan"),
    command<cancel_scan>("cancel_scan"),
    command<set_follow_changes, Lock::shared>("set_follow_changes"),

    // Views of the current tree.
    command<get_view>("get_view"),
    command<get_children>("get_children"),
    command<get_crumbs>("get_crumbs"),
    command<get_crumb_lists>("get_crumb_lists"),
    command<get_largest>("get_largest"),
    command<get_categories>("get_categories"),
    command<get_path>("get_path"),
    // One folder scanned again; its checks are its own, as it holds no lock
    // of the tree slot while it walks.
    command<refresh_folder>("refresh_folder", Runs::apart),

    // The filter over the current tree, and what it finds.
    command<set_filter, Lock::exclusive, Need::tree>("set_filter"),
    command<clear_filter, Lock::exclusive>("clear_filter"),
    command<get_matching_files, Lock::shared>("get_matching_files"),
    command<get_ages, Lock::shared>("get_ages"),

    // The trash: the ids name nodes of one tree only, and a tree read from a
    // file has nothing on the disk of its own.
    command<trash_items, Lock::exclusive, Need::tree, Need::writable, Need::current>("trash_items"),
    command<undo_trash, Lock::shared, Need::writable>("undo_trash"),
    command<get_last_move>("get_last_move"),

    // The history.
    command<list_snapshots>("list_snapshots"),
    command<compare_snapshot, Lock::shared, Need::tree, Need::current, Need::writable>("compare_snapshot"),
    command<get_changes>("get_changes"),
    command<get_growth>("get_growth"),
    command<clear_history>("clear_history"),

    // Saved scans.
    command<export_scan, Lock::shared, Need::tree, Need::current>("export_scan"),
    command<open_scan>("open_scan", Runs::apart),

    // Drives and folders on the disk.
    command<list_drives>("list_drives"),
    command<list_folders>("list_folders"),
    command<get_documents_folder>("get_documents_folder"),
    command<reveal, Lock::shared, Need::writable>("reveal"),

    // What a drive holds beyond the scan: its trash, and the rest of its used space.
    command<get_trash_usage>("get_trash_usage"),
    command<get_drive_account, Lock::shared, Need::tree, Need::current>("get_drive_account"),
    command<open_trash>("open_trash"),
};

}  // namespace

TreeSlot::TreeSlot(AppState& app, Lock lock) : app_(app) {
  if (lock == Lock::shared) shared_ = std::shared_lock(app.tree_mutex);
  if (lock == Lock::exclusive) exclusive_ = std::unique_lock(app.tree_mutex);
}

void TreeSlot::release() {
  if (shared_.owns_lock()) shared_.unlock();
  if (exclusive_.owns_lock()) exclusive_.unlock();
}

std::span<const CommandEntry> command_table() { return kCommands; }

const CommandEntry* find_command(std::string_view name) {
  const auto* found = std::find_if(std::begin(kCommands), std::end(kCommands),
                                   [&](const CommandEntry& entry) { return entry.name == name; });
  return found == std::end(kCommands) ? nullptr : found;
}

nlohmann::json describe_commands() {
  nlohmann::json commands = nlohmann::json::object();
  for (const CommandEntry& entry : kCommands) entry.describe(commands[std::string(entry.name)]);
  nlohmann::json errors = nlohmann::json::object();
  for (const WireError& error : kWireErrors) errors[std::string(error.name)] = std::string(error.text);
  return nlohmann::json{{"commands", std::move(commands)}, {"errors", std::move(errors)}};
}

}  // namespace tallyroot
