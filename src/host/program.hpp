#pragma once
// The pieces of the program that the window and the browser mode share: the
// facilities the commands get, the start folder or file, and the browser
// mode's own arguments. The system's parts are in program_linux.cpp and
// program_windows.cpp.

#include <memory>
#include <optional>
#include <string>

#include "app/command_surface.hpp"
#include "app/event_sink.hpp"
#include "host/dispatch.hpp"
#include "host/serve.hpp"

namespace tallyroot::host {

// The program's per-user data folder, named after the application id
// (Linux: $XDG_DATA_HOME or ~/.local/share; Windows: the local application
// data folder); empty when there is none.
std::string data_folder();

// `arg` as an absolute, normalised path when it names a folder (`folder`
// true) or a regular file; otherwise says so on standard error and answers false.
bool start_path_from(const char* arg, bool folder, std::optional<std::string>* out);

// Reveal (with its "reveal-failed" event) and the data folder.
HostFacilities facilities(std::shared_ptr<EventSink> sink);

// The surface's commands, with "get_start_folder" and "get_start_file",
// each answering its path on the page's first ask and null after that.
Dispatch with_start(CommandSurface* surface, std::optional<std::string> folder, std::optional<std::string> file);

// `tallyroot --serve [--port N] [--open FILE] [PATH]`: argv[1] is "--serve".
// `started` gets the address once the server listens.
int serve_command(int argc, char** argv, const ServeStarted& started = {});

}  // namespace tallyroot::host
