#pragma once
// The built program run as a shell user runs it, for the command-line suites.

#include <filesystem>
#include <string>

namespace tallyroot::testing_support {

struct CliRun {
  int status = -1;  // the exit status; -1 where it did not exit by itself
  std::string out;
  std::string err;  // what `err_file` held once it ended
};

// `tallyroot ARGS`, ARGS being shell words the caller has quoted, standard
// error going to `err_file`; `env` (say "TZ=UTC") sets its environment.
CliRun run_program(const std::string& args, const std::filesystem::path& err_file = "/dev/null",
                   const std::string& env = "");

}  // namespace tallyroot::testing_support
