#pragma once
// WebKit runs the page in helper processes that this program starts. The
// network process holds the page's local storage and writes it out when the
// last web view of its context is gone, then ends.

namespace tallyroot::host {

// True while a WebKit network process started by this process still runs.
bool network_process_running();

}  // namespace tallyroot::host
