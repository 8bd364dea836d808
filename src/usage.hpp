#pragma once

namespace tallyroot {

inline constexpr const char* kUsage =
    "usage: tallyroot [PATH]               open the window (and scan the folder PATH)\n"
    "       tallyroot --serve [--port N] [PATH]\n"
    "                                      serve the program to a browser on 127.0.0.1\n"
    "       tallyroot scan PATH [--top N]  scan PATH and print the largest entries\n"
    "       tallyroot --version\n";

inline constexpr const char* kVersionText = "Tallyroot 1.0.1";

}  // namespace tallyroot
