// `tallyroot.exe`: one program on Windows. The command-line scan, the browser
// mode, and without arguments the browser mode opened in the default
// browser (the program's window needs WebView2, which this build lacks).
//
// Arguments are read as the system's UTF-16 and kept as WTF-8, so that every
// path the user can name reaches the scanner exactly; output is UTF-8.

#include <windows.h>
#include <objbase.h>
#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "cli_scan.hpp"
#include "usage.hpp"
#include "wide_windows.hpp"
#if TALLYROOT_WITH_HOST
#include "host/program.hpp"
#endif

namespace {

using tallyroot::kUsage;

std::vector<std::string> command_line() {
  std::vector<std::string> args;
  int count = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (!wide) return {"tallyroot"};
  for (int i = 0; i < count; ++i) args.push_back(tallyroot::windows_platform::narrow(wide[i]));
  LocalFree(wide);
  return args;
}

// Ends the process without running destructors: a scan that is still running
// is not waited for, and its threads must not see the state torn down.
[[noreturn]] void finish(int status) {
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(status);
}

#if TALLYROOT_WITH_HOST
// The browser mode, opened in the default browser once it listens.
int serve_in_browser(std::vector<std::string> rest) {
  std::vector<std::string> args = {"tallyroot", "--serve"};
  args.insert(args.end(), rest.begin(), rest.end());
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  return tallyroot::host::serve_command(static_cast<int>(args.size()), argv.data(), [](const std::string& address) {
    // On a thread of its own: the shell may take its time, and the server
    // answers the browser meanwhile.
    std::thread([url = tallyroot::windows_platform::widen(address)] {
      CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
      const auto result = reinterpret_cast<INT_PTR>(
          ShellExecuteW(nullptr, L"open", url.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
      if (result <= 32)
        std::fprintf(stderr, "tallyroot: cannot open the browser: %s\n",
                     tallyroot::windows_platform::error_text(GetLastError()).c_str());
    }).detach();
  });
}
#endif

}  // namespace

int main() {
  SetConsoleOutputCP(CP_UTF8);
  std::vector<std::string> args = command_line();
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const int argc = static_cast<int>(args.size());

  if (argc >= 2 && args[1] == "scan") finish(tallyroot::run_cli_scan(argc, argv.data()));
  if (argc == 2 && args[1] == "--version") {
    std::puts(tallyroot::kVersionText);
    return 0;
  }
  if (argc == 2 && (args[1] == "--help" || args[1] == "-h")) {
    std::fputs(kUsage, stdout);
    return 0;
  }
#if TALLYROOT_WITH_HOST
  if (argc >= 2 && args[1] == "--serve") finish(tallyroot::host::serve_command(argc, argv.data()));
  // Without the window, a folder or a saved scan opens in the browser mode.
  if (argc == 1) finish(serve_in_browser({}));
  if (argc == 2 && args[1][0] != '-') finish(serve_in_browser({args[1]}));
  if (argc == 3 && args[1] == "--open") finish(serve_in_browser({"--open", args[2]}));
#endif
  std::fputs(kUsage, stderr);
  return 2;
}
