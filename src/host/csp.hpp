#pragma once
// The content security policy sent with the page.

#include <string>

namespace tallyroot::host {

enum class BridgeMode {
  window,  // script message handlers: the page connects to nothing
  serve,   // HTTP to its own origin: commands as POST, events as Server-Sent Events
};

// The five fixed directives, connect-src for the mode's bridge, then
// script-src with the hashes of index.html's inline scripts (and, in the
// window, of the injected bridge script), so exactly those inline scripts run.
std::string content_security_policy(BridgeMode mode);

}  // namespace tallyroot::host
