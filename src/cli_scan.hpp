#pragma once

#include <functional>
#include <string>

#include "scanner.hpp"

namespace tallyroot {

// `tallyroot scan PATH [--top N]`: scans PATH and prints one JSON object.
// Returns the process exit status.
int run_cli_scan(int argc, char** argv);

// The same with the walk given: tests pass one with a small entry limit.
int run_cli_scan(int argc, char** argv, const std::function<ScanOutcome(const std::string&, ScanState&)>& scan);

}  // namespace tallyroot
