#pragma once
// The system's trash (the Recycle Bin), as the trash commands need it. One
// implementation per platform. Nothing here ever deletes a user's file: items
// are only moved into the trash and back out of it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tallyroot {

// One entry of the trash.
struct TrashEntry {
  std::string bin;   // opaque: which trash holds the entry
  std::string key;   // opaque: the entry's identity inside that trash
  std::string path;  // raw bytes: the absolute path it was deleted from
  std::int64_t deleted = 0;  // deletion time, seconds since 1970
};

struct TrashListing {
  std::optional<std::string> error;  // set when the trash could not be read
  std::vector<TrashEntry> entries;   // in listing order
};

// Where an item of a scan sits: the scanned folder, exactly as the scan was
// given it, and the names that lead from there down to the item (raw bytes,
// at least one). The trash reaches the item through these names one folder at
// a time and never follows a link on the way.
struct ItemPlace {
  std::string root;
  std::vector<std::string> names;
};

// What the scan saw of an item. A move passes over an item that no longer
// matches: another type, or for a file another size (in the scan's measure),
// another modification time or, for a file with several names, another inode.
struct SeenItem {
  bool folder = false;
  std::uint64_t size = 0;     // files only: the file's size, also at a name that counts 0
  std::int64_t modified = 0;  // files only: seconds since 1970, 0 before
  bool apparent = false;      // files only: `size` is the apparent size, not disk usage
  std::uint64_t inode = 0;    // files with several names only; 0 otherwise
};

struct TrashRequest {
  ItemPlace place;
  SeenItem seen;
};

// One entry that a move created, exactly: the undo brings back this entry
// and no other, whatever else the trash holds for the same path.
struct TrashedItem {
  ItemPlace place;
  std::string path;  // raw bytes: the absolute path it was moved from, folders resolved
  std::string bin;   // the trash directory that holds it
  std::string top;   // the top directory that trash belongs to; empty for the user's own trash
  std::string key;   // its name there: files/KEY and info/KEY.trashinfo
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
};

struct MoveOutcome {
  std::optional<std::string> error;  // when set, nothing was moved
  std::vector<TrashedItem> moved;    // in request order
  std::vector<std::size_t> changed;  // requests passed over: the disk no longer holds what the scan saw
};

struct RestoreOutcome {
  std::optional<std::string> error;  // when set, nothing was restored
  std::size_t restored = 0;          // entries put back
};

// The form in which a node's path is checked against the protected places:
// absolute, with its folder resolved. The item itself (a link, say) is not
// followed.
std::string resolve_trash_path(const std::string& path);

// Moves every requested item to the trash, all or nothing: when one item
// cannot be moved, the ones this call already moved are put back and the call
// fails with a description of what failed. Items that are gone, or no longer
// what the scan saw, are passed over and listed in `changed`.
MoveOutcome move_to_trash(const std::vector<TrashRequest>& requests);

// Every entry of the trashes this user can see.
TrashListing list_trash();

// Puts exactly the given entries back where they came from. An entry that is
// no longer in the trash (emptied, or put back by other means) is passed
// over. Refuses the whole list, before moving anything, when two entries
// share a place, something exists at one of the places, an entry's trash may
// no longer be used, or an entry now holds another item than the one the
// move put there. All or nothing like the move: a failure puts back into the
// trash what this call restored and removes the folders it created.
RestoreOutcome restore_from_trash(const std::vector<TrashedItem>& items);

// Whether anything (a file, a folder, a link) exists at `place`, reached as
// the trash reaches it.
bool place_exists(const ItemPlace& place);

}  // namespace tallyroot
