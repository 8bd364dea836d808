#pragma once
// A folder held open, and the files in it by name. Every name is looked up in
// the folder that was opened (and checked), never through its path again, so
// a folder swapped for a link afterwards changes nothing. Files written here
// appear whole or not at all: written to a temporary name in the folder,
// flushed, renamed into place without replacing anything, and the folder
// flushed. Paths and names are the native side's 8-bit strings. One
// implementation per platform.

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tallyroot::files {

struct DurableWrite {
  std::optional<std::string> name;  // the name the file got
  std::string error;                // set when it did not get one
};

// A folder, or why there is none.
struct OpenedFolder;

class Folder {
 public:
  Folder();
  ~Folder();
  Folder(Folder&&) noexcept;
  Folder& operator=(Folder&&) noexcept;
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;

  explicit operator bool() const;

  // Opens the folder at `path` (absolute) itself: a final symbolic link is
  // refused, not followed. With `create`, a missing folder is made first,
  // with any missing folders above it, private to the user (0700 on Linux).
  static OpenedFolder open(const std::string& path, bool create);
  // The same for the folder `name` in this one.
  OpenedFolder child(const std::string& name, bool create) const;

  // Why the folder is not the user's own: it belongs to another user, or
  // other users may write in it. Nothing when it is the user's own.
  std::optional<std::string> not_private() const;

  // The names in the folder, without "." and ".."; empty when it cannot be read.
  std::vector<std::string> names() const;

  // Reads the regular file `name` of at most `limit` bytes; a link, a pipe or
  // a device is refused without waiting on it. The error text when that fails.
  std::optional<std::string> read_file(const std::string& name, std::size_t limit, std::string& out) const;
  // The same, but only the first `count` bytes (fewer when the file is shorter).
  std::optional<std::string> read_start(const std::string& name, std::size_t count, std::string& out) const;

  // Writes `bytes` under the first of `name(0)`, `name(1)`, ... (up to
  // `attempts`) that does not exist yet. On failure nothing is left behind:
  // the temporary file is removed.
  DurableWrite write_new_file(std::string_view bytes, const std::function<std::string(unsigned attempt)>& name,
                              unsigned attempts = 64) const;

  // Removes the file `name` (never a folder); false when it could not be removed.
  bool remove_file(const std::string& name) const;
  // Removes the folder `name` only when it is empty.
  void remove_empty_folder(const std::string& name) const;
  // Whether anything, a link included, is at `name`.
  bool exists(const std::string& name) const;

  // Held while it lives: no other holder of a lock on the same folder, in
  // this process or another, runs at the same time.
  // An empty one when the folder cannot be locked.
  class Lock {
   public:
    explicit operator bool() const { return held_ != nullptr; }

   private:
    friend class Folder;
    std::shared_ptr<void> held_;  // releases the lock when it goes
  };
  Lock lock() const;

 private:
  struct State;
  explicit Folder(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

struct OpenedFolder {
  Folder folder;         // open when `error` is empty
  std::string error;     // why it could not be opened
  bool missing = false;  // nothing is there
};

}  // namespace tallyroot::files
