#pragma once
// The trash directories of the freedesktop.org Trash: the home trash under
// $XDG_DATA_HOME and the top-directory trashes of other file systems, found
// and checked as the standard asks before anything is put in or taken out.

#include <optional>
#include <string>
#include <vector>

namespace tallyroot::linux_platform {

// A trash directory with its files/ and info/ folders.
struct Bin {
  std::string dir;
  std::string topdir;  // empty for the home trash: its Path= lines are absolute
};

// $XDG_DATA_HOME/Trash (default ~/.local/share/Trash), normalised.
std::string home_trash_dir();

// The home trash with files/ and info/ made where missing. It belongs to the
// user alone and may be a link (to another disk, say).
bool prepare_home_bin();

// The top-directory trash of the file system mounted at `topdir` that a move
// uses, made where missing: $topdir/.Trash/$uid when $topdir/.Trash is a
// sticky folder that is no link and $uid in it is the user's own folder,
// else $topdir/.Trash-$uid. Nothing when neither can be used (errno set).
std::optional<Bin> topdir_bin(const std::string& topdir);

// Whether `bin` may be read or restored from: for a top-directory trash the
// same rules as for moving (no link anywhere, sticky shared .Trash, the
// user's own folder), checked on what is there now.
bool bin_trustworthy(const Bin& bin);

// The trash directories to list: the home trash, then the valid
// top-directory trashes of the mounted file systems.
std::vector<Bin> listing_bins();

}  // namespace tallyroot::linux_platform
