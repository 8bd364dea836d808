/*
 * Runs the scan command; anything else prints the usage and returns 2.
 */
#include <cstdio>
#include <cstring>

#include "cli_scan.hpp"

int main(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], "scan") == 0) return tallyroot::run_cli_scan(argc, argv);
  std::fputs("usage: tallyroot scan PATH [--top N]\n", stderr);
  return 2;
}
