#pragma once
// Small helpers for Windows paths (WTF-8 text): roots, parents, the
// comparison form and the canonical form the system reports.

#include <optional>
#include <string>
#include <string_view>

namespace tallyroot::windows_platform {

inline bool is_separator(char c) { return c == '\\' || c == '/'; }

// The length of the root of `path`: "C:\" (3), "C:" (2), "\\server\share\"
// and "\\?\C:\"; 0 for a path without a root.
std::size_t root_length(std::string_view path);

// The path without trailing separators, except those of a bare root ("C:\").
std::string trim_trailing(std::string_view path);

// The folder above the item `path` names, or nothing for a path without a
// parent (C:\, C:, \\server\share).
std::optional<std::string> parent_path(std::string_view path);

// The last component.
std::string_view base_name(std::string_view path);

// Case-insensitive comparison form: text (U+FFFD for what is not Unicode),
// lower-cased with full Unicode lower-casing, trailing separators removed.
std::wstring comparison_form(std::string_view path);

// "\\?\C:\a" -> "C:\a", "\\?\UNC\server\share" -> "\\server\share"; other
// paths stay.
std::string strip_long_prefix(std::string_view path);

// The canonical path of an existing folder (links resolved), without the
// "\\?\" prefix; nothing when it cannot be opened.
std::optional<std::string> final_folder_path(const std::string& folder);

// The program's data folder: %LOCALAPPDATA%\<app id> (the user's local
// application data folder from the shell); empty when there is none.
std::string local_data_folder(std::string_view app_id);

}  // namespace tallyroot::windows_platform
