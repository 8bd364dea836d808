#pragma once
// The trash directories of the freedesktop.org Trash: the home trash under
// $XDG_DATA_HOME and the top-directory trashes of other file systems, found,
// opened and checked as the standard asks before anything is put in or taken
// out.
//
// A top-directory trash is checked on the descriptors that are then used,
// never by path: each folder is opened relative to its parent's descriptor
// without following a link and checked with fstat, and every later step of
// the call works relative to the descriptors handed back. Whoever can rename
// inside a folder on the way can then only make the bin fail its checks, not
// swap another folder in for it.

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/linux/place_walk_linux.hpp"

namespace tallyroot::linux_platform {

// Where a trash directory is, as its entries name it.
struct Bin {
  std::string dir;
  std::string topdir;  // empty for the home trash: its Path= lines are absolute
};

// A trash directory opened and checked, with its files/ and info/ folders
// (O_PATH descriptors). `files` may be closed only in a home trash opened for
// listing, where a trash without files/ still has records to show.
struct OpenBin {
  Bin bin;
  Fd dir;
  Fd files;
  Fd info;
  dev_t device = 0;  // the file system of files/ (of info/ without it)
};

// $XDG_DATA_HOME/Trash (default ~/.local/share/Trash), normalised.
std::string home_trash_dir();

// The home trash with files/ and info/, made where missing. It belongs to the
// user alone and may be a link (to another disk, say). Nothing when it cannot
// be used, with `err` set.
std::optional<OpenBin> open_home_bin(int& err);

// The top-directory trash that takes items of the file system mounted at
// `topdir`, made where missing: $topdir/.Trash/$uid when $topdir/.Trash is a
// real folder with the sticky bit owned by root or the user, and $uid in it a
// real folder of the user's that nobody else can write to; else
// $topdir/.Trash-$uid, which must pass the same checks as $uid. files/ and
// info/ must be real folders of the user's. Nothing when neither can be used,
// with `err` set.
std::optional<OpenBin> open_topdir_bin(const std::string& topdir, int& err);

// The trash named by an entry, opened without making anything and checked as
// for moving. Nothing with `err` ENOENT when it (or a folder on the way to
// it) is not there, as after the user emptied the trash; with any other
// `err` when what is there may not be used.
std::optional<OpenBin> open_named_bin(const Bin& bin, int& err);

// The trash directories to list, opened and checked: the home trash, then
// the usable top-directory trashes of the mounted file systems. The home
// trash is listed (and `home_err` left 0) whenever its info/ folder opens;
// `home_err` is set when the home trash is there but cannot be read.
std::vector<OpenBin> listing_bins(int& home_err);

// The trash directories that exist on the file system mounted at
// `mount_point`, opened and checked as for listing, without making anything:
// the home trash when its files/ (or info/) lives there, then the
// top-directory trashes of that mount.
std::vector<OpenBin> mount_bins(const std::string& mount_point);

}  // namespace tallyroot::linux_platform
