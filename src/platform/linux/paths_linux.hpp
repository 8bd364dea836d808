#pragma once
// Small helpers for absolute Linux paths (raw bytes).

#include <optional>
#include <string>
#include <string_view>

namespace tallyroot::linux_platform {

// Collapses repeated slashes and drops trailing ones; "/" stays "/".
std::string normalize_path(std::string_view path);

// For a normalised path: the folder above it ("/" for "/x"), or nothing for "/"
// and for a path without any slash.
std::optional<std::string> parent_path(std::string_view path);

// For a normalised path: the part after the last slash.
std::string_view base_name(std::string_view path);

// True when `path` is `folder` or lies below it (both normalised).
bool is_within(std::string_view path, std::string_view folder);

// realpath(3), or nothing.
std::optional<std::string> real_path(const std::string& path);

// The path of the item itself with its folder resolved: the canonical path of
// the parent joined with the item's own name (a link is not followed). Falls
// back to the normalised text when the parent cannot be resolved.
std::string resolve_item_path(const std::string& path);

// The documents folder that `user_dirs`, the text of a user-dirs.dirs file,
// names for the home folder `home`, as xdg-user-dir reads it: the last
// XDG_DOCUMENTS_DIR="..." line, with a leading $HOME replaced by `home` and
// backslash escapes undone. Nothing when the file names none, names it by a
// relative path, or names the home folder itself (the folder is turned off).
std::optional<std::string> xdg_documents_dir(std::string_view user_dirs, std::string_view home);

}  // namespace tallyroot::linux_platform
