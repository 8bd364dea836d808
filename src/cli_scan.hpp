#pragma once

namespace tallyroot {

// `tallyroot scan PATH [--top N]`: scans PATH and prints one JSON object.
// Returns the process exit status.
int run_cli_scan(int argc, char** argv);

}  // namespace tallyroot
