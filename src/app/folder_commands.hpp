#pragma once
// The commands about places on the disk: list_drives, list_folders (the
// browser mode's file and folder dialogs browse with it) and reveal.

#include "app/command_table.hpp"

namespace tallyroot::handlers {

struct FolderArgs {
  std::string path;
  bool files = false;
  template <typename Fields>
  void fields(Fields& f) {
    f("path", path);
    f.optional("files", files);
  }
};

Reply list_drives(CommandContext& c, const NoArgs& a);
// Read-only: lists the folders (and with `files` the files) in `path`.
Reply list_folders(CommandContext& c, const FolderArgs& a);
// Shows the node in the file manager; run with the tree slot held shared and
// the tree, if any, not read-only.
Reply reveal(CommandContext& c, const IdArgs& a);

}  // namespace tallyroot::handlers
