#pragma once
// Opening addresses with the desktop's default handler, and showing an item
// in the file manager. Nothing here goes through a shell.

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tallyroot::host {

// The schemes the default handler may be given (`scheme` lower-cased).
inline bool is_allowed_url_scheme(std::string_view scheme) {
  return scheme == "http" || scheme == "https" || scheme == "mailto" || scheme == "tel";
}

// True for an absolute http, https, mailto or tel URI (scheme case-insensitive).
bool is_openable_url(const std::string& url);

// Opens an allowed URL with the default handler; the error text otherwise.
std::optional<std::string> open_url(const std::string& url);

// Shows `path` (raw bytes, absolute) selected in the file manager.
// Linux: through org.freedesktop.FileManager1.ShowItems; when no file manager
// answers on the session bus, opens the parent folder with the default
// handler. Answers at once: the call and the fallback run on a thread of the
// opener's own. When neither the file manager nor the fallback shows
// anything, `on_failed` gets the system's text, on the opener's thread.
// Windows: starts explorer.exe with the item selected (explorer_command.hpp),
// not waited for; when it cannot start, opens the parent folder; when that
// fails too, answers the system's text at once (`on_failed` is not used).
// The error text when the path cannot be shown at all (not absolute; on
// Windows also a path with a double quote).
using RevealFailed = std::function<void(const std::string& error)>;
std::optional<std::string> reveal_in_file_manager(const std::string& path, RevealFailed on_failed = {});

// Shows the desktop's trash (the Recycle Bin). Linux: trash:/// through
// org.freedesktop.FileManager1.ShowFolders, else with its default handler,
// as for a reveal. Windows: the shell's Recycle Bin folder; the system's
// text at once when it cannot be opened.
std::optional<std::string> open_trash_folder(RevealFailed on_failed = {});

// Waits until every reveal started so far has finished (the file manager
// answered, or the fallback was started); false when `limit` passes first.
bool wait_for_reveals(std::chrono::milliseconds limit);

}  // namespace tallyroot::host
