/*
 * Builds the policy as one string, with script-src last so that each script hash can be appended
 * to it as a further source.
 */
#include "host/csp.hpp"

#include "host/assets.hpp"

namespace tallyroot::host {

std::string content_security_policy(BridgeMode mode) {
  std::string policy =
      "default-src 'self'; img-src 'self' data:; style-src 'self' 'unsafe-inline'; font-src 'self' data:; ";
  policy += mode == BridgeMode::window ? "connect-src 'none'" : "connect-src 'self'";
  policy += "; script-src 'self'";
  for (std::string_view hash : index_inline_script_hashes()) {
    // A hash source counts only inside single quotes.
    policy += " '";
    policy += hash;
    policy += "'";
  }
  if (mode == BridgeMode::window) {
    policy += " '";
    policy += host_script("window-bridge").hash;
    policy += "'";
  }
  return policy;
}

}  // namespace tallyroot::host
