/*
 * Turns the text of the kernel's mount table into entries and picks from them the disks to offer
 * or the mount that holds a path. read_mounts loads the table and hands it to parse_mountinfo.
 * disk_mounts and mount_of take such a list and first drop covered mounts through visible_mounts,
 * which relies on the entries keeping the table's order. No state is kept between calls. The
 * pointer mount_of returns leads into the caller's vector, so it lasts only as long as that vector
 * is left unchanged.
 */
#include "platform/linux/mountinfo.hpp"

#include <algorithm>
#include <array>
#include <fstream>
#include <map>
#include <sstream>

#include "mount_points.hpp"

namespace tallyroot::linux_platform {
namespace {

// The views point into the text behind `line`, which must outlive them. A run of spaces counts as
// one separator, so no field is ever empty.
std::vector<std::string_view> split_fields(std::string_view line) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && line[i] == ' ') ++i;
    if (i >= line.size()) break;
    const std::size_t start = i;
    while (i < line.size() && line[i] != ' ') ++i;
    out.push_back(line.substr(start, i - start));
  }
  return out;
}

// "8:1" gives major 8 and minor 1. On failure `major` may already be set, as with "8:x", so the
// caller has to drop the whole entry.
bool parse_device(std::string_view field, unsigned& major, unsigned& minor) {
  const auto colon = field.find(':');
  if (colon == std::string_view::npos) return false;
  auto number = [](std::string_view s, unsigned& out) {
    // At most nine digits keeps the value at or below 999999999, which a 32-bit unsigned holds
    // without wrapping.
    if (s.empty() || s.size() > 9) return false;
    unsigned v = 0;
    for (char c : s) {
      if (c < '0' || c > '9') return false;
      v = v * 10 + static_cast<unsigned>(c - '0');
    }
    out = v;
    return true;
  };
  return number(field.substr(0, colon), major) && number(field.substr(colon + 1), minor);
}

constexpr std::array<std::string_view, 16> kDiskFileSystems = {
    "ext2", "ext3",     "ext4", "xfs",   "btrfs", "f2fs", "jfs",   "reiserfs",
    "zfs",  "bcachefs", "vfat", "exfat", "ntfs",  "ntfs3", "fuseblk", "hfsplus"};

bool is_disk_file_system(std::string_view type) {
  return std::find(kDiskFileSystems.begin(), kDiskFileSystems.end(), type) != kDiskFileSystems.end();
}

// In "rw,subvolid=256,subvol=/@home" the key "subvol" gives "/@home": the '=' must come right
// after the key, so "subvolid" does not match. The first match wins, and a missing key and an
// empty value both give an empty view.
std::string_view option_value(std::string_view options, std::string_view key) {
  std::size_t i = 0;
  while (i <= options.size()) {
    std::size_t end = options.find(',', i);
    if (end == std::string_view::npos) end = options.size();
    const std::string_view opt = options.substr(i, end - i);
    if (opt.size() > key.size() && opt.substr(0, key.size()) == key && opt[key.size()] == '=') {
      return opt.substr(key.size() + 1);
    }
    i = end + 1;
  }
  return {};
}

// The mount shows its file system from the top. A btrfs subvolume mounted by
// name (root "/@home" with subvol=/@home) counts as such a mount too; a bind
// mount of a folder does not.
bool mounts_whole_file_system(const MountEntry& m) {
  if (m.root == "/") return true;
  if (m.fs_type == "btrfs") {
    const std::string_view subvol = option_value(m.super_options, "subvol");
    return !subvol.empty() && subvol == m.root;
  }
  return false;
}

bool starts_with(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && s.substr(0, prefix.size()) == prefix;
}

// Later entries for the same mount point cover the earlier ones.
std::vector<const MountEntry*> visible_mounts(const std::vector<MountEntry>& mounts) {
  // The keys are views of the strings in `mounts`, which stays untouched here. The second pass
  // keeps the survivors in table order.
  std::map<std::string_view, std::size_t> last;
  for (std::size_t i = 0; i < mounts.size(); ++i) last[mounts[i].mount_point] = i;
  std::vector<const MountEntry*> out;
  for (std::size_t i = 0; i < mounts.size(); ++i) {
    if (last[mounts[i].mount_point] == i) out.push_back(&mounts[i]);
  }
  return out;
}

}  // namespace

std::vector<MountEntry> parse_mountinfo(std::string_view text) {
  std::vector<MountEntry> out;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    const auto fields = split_fields(text.substr(pos, end - pos));
    pos = end + 1;
    // id parent major:minor root mount-point options [optional...] - type source super-options
    if (fields.size() < 10) continue;
    // The six fixed fields are followed by a varying number of optional ones, so the type and
    // source can only be found from the lone "-".
    std::size_t dash = 6;
    while (dash < fields.size() && fields[dash] != "-") ++dash;
    // Also catches a line without a dash, where `dash` equals the field count. With ten fields and
    // the dash at index 7, type and source are at 8 and 9, and super_options stays empty.
    if (dash + 3 > fields.size()) continue;
    MountEntry m;
    if (!parse_device(fields[2], m.major, m.minor)) continue;
    // Unescaped only after the split: the table writes a space inside a path as \040, and undoing
    // that earlier would cut the path into two fields.
    m.root = unescape_mountinfo(fields[3]);
    m.mount_point = unescape_mountinfo(fields[4]);
    m.fs_type = unescape_mountinfo(fields[dash + 1]);
    m.source = unescape_mountinfo(fields[dash + 2]);
    if (dash + 3 < fields.size()) m.super_options = unescape_mountinfo(fields[dash + 3]);
    out.push_back(std::move(m));
  }
  return out;
}

std::vector<MountEntry> disk_mounts(const std::vector<MountEntry>& mounts) {
  std::vector<MountEntry> out;
  // Covered mounts go before the filters run, so a disk hidden under a non-disk mount at the same
  // place is not offered.
  for (const MountEntry* m : visible_mounts(mounts)) {
    if (!starts_with(m->source, "/dev/")) continue;
    // Image files mounted through a loop device, and RAM disks.
    if (starts_with(m->source, "/dev/loop") || starts_with(m->source, "/dev/ram") ||
        starts_with(m->source, "/dev/zram")) {
      continue;
    }
    if (!is_disk_file_system(m->fs_type)) continue;
    if (!mounts_whole_file_system(*m)) continue;
    out.push_back(*m);
  }
  return out;
}

const MountEntry* mount_of(const std::vector<MountEntry>& mounts, std::string_view path) {
  const MountEntry* best = nullptr;
  for (const MountEntry* m : visible_mounts(mounts)) {
    const std::string_view mp = m->mount_point;
    // "/mnt/a" holds "/mnt/a/x" but not "/mnt/ab", as the next character must be a slash. The root
    // needs its own case because its mount point already ends in that slash.
    const bool holds = mp == "/" ? starts_with(path, "/")
                                 : (starts_with(path, mp) && (path.size() == mp.size() || path[mp.size()] == '/'));
    if (holds && (!best || mp.size() > best->mount_point.size())) best = m;
  }
  return best;
}

std::vector<MountEntry> read_mounts() {
  std::ifstream in("/proc/self/mountinfo", std::ios::binary);
  if (!in) return {};
  std::ostringstream text;
  text << in.rdbuf();
  return parse_mountinfo(text.str());
}

}  // namespace tallyroot::linux_platform
