#pragma once
// Files that appear whole or not at all: written to a temporary name in the
// target folder, flushed, renamed into place without replacing anything, and
// the folder flushed. Also the few plain file calls the stores need. Paths
// are the native side's 8-bit strings. One implementation per platform.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tallyroot::files {

struct DurableWrite {
  std::optional<std::string> name;  // the name the file got
  std::string error;                // set when it did not get one
};

// Writes `bytes` into `folder` under the first of `name(0)`, `name(1)`, ...
// (up to `attempts`) that does not exist yet. On failure nothing is left
// behind: the temporary file is removed.
DurableWrite write_new_file(const std::string& folder, std::string_view bytes,
                            const std::function<std::string(unsigned attempt)>& name, unsigned attempts = 64);

// Creates `path` and the folders above it that are missing, private to the
// user (0700 on Linux). The error text, or nothing.
std::optional<std::string> make_private_folders(const std::string& path);

// Reads a regular file of at most `limit` bytes, not following a final
// symbolic link. The error text when that fails.
std::optional<std::string> read_small_file(const std::string& path, std::size_t limit, std::string& out);

// The names in a folder, without "." and ".."; empty when it cannot be read.
std::vector<std::string> folder_names(const std::string& folder);

// Removes a file; false when it could not be removed.
bool remove_file(const std::string& path);

// Removes a folder only when it is empty.
void remove_empty_folder(const std::string& path);

// Whether anything exists at `path`.
bool exists(const std::string& path);

}  // namespace tallyroot::files
