#pragma once
// start_scan and cancel_scan.

#include "app/command_table.hpp"

namespace tallyroot::handlers {

// start_scan {path, apparent?, exclude?, excludeCaches?} → null at once; the
// scan's end comes as an event. A pattern that is no glob is refused before
// anything else happens.
Reply start_scan(CommandContext& c, const ScanArgs& a);
// Stop: the running scan and the saved scan being read alike. → null.
Reply cancel_scan(CommandContext& c, const NoArgs& a);

}  // namespace tallyroot::handlers
