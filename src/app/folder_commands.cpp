/*
 * Answers the drive and folder listings as JSON and shows a node of the current tree in the file
 * manager.
 */
#include "app/folder_commands.hpp"

#include "app/drives.hpp"
#include "app/folder_list.hpp"
#include "queries.hpp"
#include "app/wire.hpp"

namespace tallyroot::handlers {

Reply list_drives(CommandContext&, const NoArgs&) {
  std::string out;
  // The qualifier is needed: unqualified, the name would find this handler and not the function
  // that reads the drives.
  write_drives(out, tallyroot::list_drives());
  return ok(std::move(out));
}

Reply list_folders(CommandContext&, const FolderArgs& a) {
  FolderListOutcome outcome = list_subfolders(a.path, kMaxSubfolders, a.files);
  if (!outcome.listing) return fail(outcome.error);
  std::string out;
  write_folder_listing(out, *outcome.listing);
  return ok(std::move(out));
}

Reply reveal(CommandContext& c, const IdArgs& a) {
  std::optional<std::string> path;
  // The path is worked out while the slot is still held, as node_path reads the tree.
  if (c.slot.tree()) path = node_path(*c.slot.tree(), a.id);
  // The file manager is started without the lock.
  c.slot.release();
  if (!path) return fail(kUnknown);
  if (!c.facilities.reveal) return fail(kNoFileManager);
  if (auto error = c.facilities.reveal(*path)) return fail(*error);
  return ok("null");
}

}  // namespace tallyroot::handlers
