/*
 * Hands one line to the shell, drains standard output from the pipe, then takes the exit status
 * and last reads standard error back from its file.
 */
#include "tests/cli_run_linux.hpp"

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <iterator>

namespace tallyroot::testing_support {

CliRun run_program(const std::string& args, const std::filesystem::path& err_file, const std::string& env) {
  CliRun r;
  const std::string cmd =
      (env.empty() ? "" : env + " ") + "'" + TALLYROOT_BINARY + "' " + args + " 2>'" + err_file.string() + "'";
  FILE* p = ::popen(cmd.c_str(), "r");
  if (!p) return r;
  std::array<char, 4096> buf{};
  std::size_t n;
  while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) r.out.append(buf.data(), n);
  // Waits for the program's end, so the error file is complete below.
  const int st = ::pclose(p);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  std::ifstream in(err_file);
  r.err.assign(std::istreambuf_iterator<char>(in), {});
  return r;
}

}  // namespace tallyroot::testing_support
