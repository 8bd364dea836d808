#pragma once
// The account of a drive's used space for a scan of the drive's root: what
// the scan counted, what the trash holds beyond that, the file systems
// mounted below the root (which have their own used space), and the rest.
// The parts (counted, trash beyond the count, rest) add up to the drive's
// used space exactly, as `df` shows it.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/trash_usage.hpp"
#include "tree.hpp"

namespace tallyroot {

struct MountUsage {
  std::string path;  // raw bytes, the mount point
  std::uint64_t used = 0;
};

// What the system says of the file system whose root is `root`.
struct DriveFacts {
  std::uint64_t used = 0;            // (f_blocks - f_bfree) * f_frsize: df's Used
  std::vector<MountUsage> below;     // other file systems mounted below the root, by path
  TrashUsage trash;                  // the trash on this file system
};

// The facts of the file system mounted at `root` (absolute), when `root` is
// the mount point of that file system's own root; nothing otherwise (a
// folder, a bind mount of a folder, a platform that cannot say).
// Implemented per platform.
std::optional<DriveFacts> drive_facts(const std::string& root, Deadline deadline);

struct DriveAccount {
  std::uint64_t used = 0;
  std::uint64_t counted = 0;        // the scan's total, in the scan's measure
  bool apparent = false;            // the scan measured apparent sizes: `counted` is not disk usage
  std::uint64_t denied = 0;         // folders the scan could not read (in whole or in part)
  std::vector<MountUsage> below;
  std::uint64_t trash = 0;          // the trash on this drive now
  std::uint64_t trash_counted = 0;  // the part of it inside the scanned tree, already in `counted`
  bool trash_complete = true;
  std::uint64_t rest = 0;           // used - counted - (trash - trash_counted), at least 0
  bool clamped = false;             // the rest came out below 0 and was set to 0
};

// The account of `tree` (a scan of `root`) against `facts`. With an
// apparent-size scan the parts are still given, with `apparent` set.
DriveAccount account_drive(const Tree& tree, const DriveFacts& facts);

}  // namespace tallyroot
