#pragma once
// Opening addresses with the desktop's default handler, and showing an item
// in the file manager. Nothing here goes through a shell.

#include <optional>
#include <string>

namespace tallyroot::host {

// True for an absolute http, https, mailto or tel URI (scheme case-insensitive).
bool is_openable_url(const std::string& url);

// Opens an allowed URL with the default handler; the error text otherwise.
std::optional<std::string> open_url(const std::string& url);

// Shows `path` (raw bytes, absolute) selected in the file manager through
// org.freedesktop.FileManager1.ShowItems; when no file manager answers on the
// session bus, opens the parent folder with the default handler. The error
// text when neither works.
std::optional<std::string> reveal_in_file_manager(const std::string& path);

}  // namespace tallyroot::host
