#pragma once
// The command line that shows an item selected in the Windows file manager.
// Plain text work, kept apart from the process start so that it can be
// checked on any system.

#include <optional>
#include <string>
#include <string_view>

namespace tallyroot::host {

// `explorer.exe /select,"PATH"`: the path verbatim between the quotes, as
// explorer reads it. Nothing when the path holds a double quote, which would
// end the quoted part early and let the rest of the path become arguments of
// its own; nothing for an empty path.
std::optional<std::wstring> explorer_select_command(std::wstring_view path);

// The folder that holds `path` ("C:\a\b" -> "C:\a", "C:\a" -> "C:\",
// "\\server\share\a" -> "\\server\share"); empty when there is none.
std::wstring parent_folder(std::wstring_view path);

}  // namespace tallyroot::host
