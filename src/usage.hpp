/*
 * Puts together the command-line help as one string constant, chosen for the platform when the
 * program is compiled. The compiler joins neighbouring string literals, so each variant is its own
 * opening lines, the shared block, and its own closing lines. The shared part has to be a macro
 * for this, as a named constant could not be joined to literals that way. Within it every line but
 * the last needs its closing backslash, or the definition ends early. The macro is undefined after
 * both variants, so files that include this header see only kUsage, which is inline and may be
 * included in many of them.
 */
#pragma once

#include "tallyroot_version.hpp"

namespace tallyroot {

// The lines that read the same on every platform: the browser mode and the
// command-line scan with its filters and thread count.
#define TALLYROOT_SHARED_USAGE \
    "       tallyroot --serve [--port N] [PATH]\n" \
    "                                      serve the program to a browser on 127.0.0.1\n" \
    "       tallyroot scan PATH [--top N] [--apparent-size] [--export FILE]\n" \
    "                                      scan PATH and print the totals and the largest\n" \
    "                                      entries; --export also saves the whole tree in\n" \
    "                                      ncdu's JSON format to FILE (- for standard output,\n" \
    "                                      the totals then go to standard error)\n" \
    "                      [--exclude PATTERN]... [--exclude-from FILE] [--exclude-caches]\n" \
    "                                      leave out entries whose name (or, for a PATTERN\n" \
    "                                      with '/', whose path below PATH) matches a glob,\n" \
    "                                      the globs of FILE (one a line, # comments), and\n" \
    "                                      folders tagged with a valid CACHEDIR.TAG\n" \
    "                      [--name PATTERN] [--category NAME[,NAME]...]... [--min-size SIZE]\n" \
    "                      [--older-than AGE] [--newer-than AGE]\n" \
    "                                      count and list only the files that match all of:\n" \
    "                                      a name (or a folder's above it) holding PATTERN,\n" \
    "                                      or matching it whole as a glob with * ? [...],\n" \
    "                                      ASCII case ignored; a category: media, images,\n" \
    "                                      documents, apps, archives, other; at least SIZE:\n" \
    "                                      bytes, or k M G T (powers of 1000), KiB MiB GiB\n" \
    "                                      TiB (powers of 1024), as in 500M or 1.5GiB; last\n" \
    "                                      changed before (--older-than) or on or after\n" \
    "                                      (--newer-than) the local midnight starting a day:\n" \
    "                                      AGE is Nd, Nw, Nm (months) or Ny back from today,\n" \
    "                                      or a date YYYY-MM-DD\n" \
    "                      [--threads N]  walk with N threads (1 to 1024; also set by\n" \
    "                                      TALLYROOT_THREADS) instead of twice the processors\n" \
    "                                      this process may use\n"

#ifdef _WIN32
// The window needs WebView2, which this build lacks: its place is taken by
// the browser mode, opened in the default browser.
inline constexpr const char* kUsage =
    "usage: tallyroot [PATH]               open Tallyroot in the default browser (and scan\n"
    "                                      the folder PATH); Ctrl+C in the console stops it\n"
    TALLYROOT_SHARED_USAGE
    "       tallyroot --open FILE          open a saved scan (ncdu, gdu or Tallyroot JSON\n"
    "                                      export) in the default browser, read-only\n"
    "       tallyroot --serve --open FILE  the same, printing the address only\n"
    "       tallyroot --version\n";
#else
// The variant for builds other than Windows, where a plain PATH and --open lead to a window
// instead of the default browser. An option that reads the same on both platforms belongs in the
// shared block; one added here has to be added to the Windows text separately. No comma or
// operator may stand around the macro, since only directly neighbouring literals are joined, and
// each piece must end in \n or the following line runs on from it. Descriptions here start after
// 38 characters: "usage: " takes 7, "tallyroot [PATH]" 16, and 15 spaces fill the rest.
inline constexpr const char* kUsage =
    "usage: tallyroot [PATH]               open the window (and scan the folder PATH)\n"
    TALLYROOT_SHARED_USAGE
    "       tallyroot --open FILE          open the window on a saved scan (ncdu, gdu or\n"
    "                                      Tallyroot JSON export), read-only\n"
    "       tallyroot --serve --open FILE  the same in the browser mode\n"
    "       tallyroot --version\n";
#endif

#undef TALLYROOT_SHARED_USAGE

}  // namespace tallyroot
