// Windows has no mount points for the walk to look up: volumes mounted on
// folders are reparse points, which the listing skips like every link.

#include "mount_points.hpp"

namespace tallyroot {

MountPoints read_mount_points_below(const std::string&) { return {}; }

}  // namespace tallyroot
