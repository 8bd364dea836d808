/*
 * Takes the excluded files, symlinks and subfolders out of one folder's listing and later ties the
 * records of them to tree nodes. filter_listing compacts the listing in place and appends what it
 * removed to the caller's vector, which can gather the entries of many folders. left_out_folders
 * then derives the map of folders whose ids are needed, and gather_left_out consumes both. The ids
 * must be filled in between those two calls: a folder still at kNoNode loses its entries.
 */
#include "listing_filter.hpp"

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "path_join.hpp"
#include "saturating.hpp"

namespace tallyroot {
namespace {

constexpr std::uint32_t kGone = 0xFFFFFFFFu;

// The folder's path below the scanned folder, '/'-separated.
std::string relative_folder(std::string_view path, std::size_t root_length) {
  // The scanned folder itself gives an empty string. The check also keeps substr from throwing on
  // a path shorter than the root.
  if (path.size() <= root_length) return {};
  std::string rel(path.substr(root_length));
  // With root "/data", the path "/data/a/b" is cut to "/a/b" and becomes "a/b" here. A root that
  // ends in a separator leaves nothing to strip.
  std::size_t start = 0;
  while (start < rel.size() && (rel[start] == '/' || rel[start] == '\\')) ++start;
  rel.erase(0, start);
#ifdef _WIN32
  for (char& c : rel)
    if (c == '\\') c = '/';
#endif
  return rel;
}

// Tests the names of one folder. The folder's relative path is worked out once and `relative_` is
// reused from name to name. It refers to the rules without owning them, so they must outlive it.
class Matcher {
 public:
  Matcher(const Exclusions& rules, const ListedFolder& folder)
      : rules_(rules), paths_(rules.has_path_patterns() && rules.path_depth(folder.level)) {
    if (paths_) folder_ = relative_folder(folder.path, folder.root_length);
  }

  bool excludes(std::string_view name) {
    if (!paths_) return rules_.excludes(name, {});
    // For folder "a/b" and name "c.txt" the path globs see "a/b/c.txt"; directly in the scanned
    // folder they see "c.txt", with no leading slash.
    relative_.assign(folder_);
    if (!relative_.empty()) relative_ += '/';
    relative_.append(name);
    return rules_.excludes(name, relative_);
  }

 private:
  const Exclusions& rules_;
  const bool paths_;  // some path glob can match at this depth
  std::string folder_;
  std::string relative_;
};

}  // namespace

FolderKeys left_out_folders(const std::vector<LeftOut>& left_out) {
  FolderKeys folders;
  // Repeated parents collapse into one key. A null parent needs no lookup, as gather_left_out
  // places it at node 0.
  for (const LeftOut& e : left_out)
    if (e.parent) folders.emplace(e.parent, kNoNode);
  return folders;
}

ExcludedEntries gather_left_out(const FolderKeys& folders, std::vector<LeftOut>&& left_out, const ExclusionRules& rules) {
  ExcludedEntries out;
  out.patterns = rules.patterns;
  out.caches = rules.caches;
  out.entries.reserve(left_out.size());
  for (LeftOut& e : left_out) {
    const auto found = e.parent ? folders.find(e.parent) : folders.end();
    // An entry whose folder got no id is skipped before the sums, so `count` and `bytes` agree
    // with the list.
    const NodeId parent = !e.parent ? 0 : found != folders.end() ? found->second : kNoNode;
    if (parent == kNoNode) continue;
    ++out.count;
    out.bytes = saturating_add(out.bytes, e.size);
    out.entries.push_back({parent, std::move(e.name), e.folder, e.size, e.other, e.modified});
  }
  // Groups the entries by folder and keeps their order within each: parents 7, 3, 7 with names a,
  // b, c become b, a, c.
  std::stable_sort(out.entries.begin(), out.entries.end(),
                   [](const ExcludedEntry& a, const ExcludedEntry& b) { return a.parent < b.parent; });
  // Swapping with an empty vector releases the storage at once, where clear() would keep its
  // capacity.
  std::vector<LeftOut>().swap(left_out);
  return out;
}

void filter_listing(const Exclusions& rules, const ListedFolder& folder, Listing& l, std::vector<LeftOut>& out) {
  Matcher match(rules, folder);

  // Files: the names lie back to back, so the kept ones move up over the
  // gaps; links and wide sizes follow their file's new index.
  std::vector<std::uint32_t> moved;
  const bool remap = !l.links.empty() || !l.wide_other.empty();
  if (remap) moved.assign(l.files.size(), kGone);
  std::size_t kept = 0, name_in = 0, name_out = 0;
  for (std::size_t i = 0; i < l.files.size(); ++i) {
    const ScannedFile f = l.files[i];
    const std::size_t length = f.name_length();
    // A name's place is known only as the sum of the lengths before it, so `name_in` advances for
    // excluded files too.
    const std::string_view name(l.names.data() + name_in, length);
    if (match.excludes(name)) {
      LeftOut e;
      e.parent = folder.key;
      e.name.assign(name);
      e.size = f.size;
      e.other = i < l.other.size() ? unpack_other(l.other[i], l.apparent) : 0;
      if (i < l.other.size() && l.other[i] == kWideOther) {
        // Wide sizes still carry the old indexes during this loop, so the lookup is by `i`; they
        // are renumbered afterwards.
        for (const WideOther& w : l.wide_other)
          if (w.index == i) e.other = w.size;
      }
      e.modified = f.modified();
      out.push_back(std::move(e));
      // A sum that reached the ceiling stays there: what it lost is unknown.
      if (l.bytes != UINT64_MAX) l.bytes -= f.size <= l.bytes ? f.size : l.bytes;
    } else {
      // The ranges can overlap, hence memmove: after a dropped 3-byte name, a 10-byte one moves
      // from offset 3 to 0.
      if (name_out != name_in) std::memmove(l.names.data() + name_out, l.names.data() + name_in, length);
      name_out += length;
      l.files[kept] = f;
      if (i < l.other.size()) l.other[kept] = l.other[i];
      // With the second of four files excluded, `moved` ends as 0, kGone, 1, 2. `kept` never
      // passes `i`, so no unread record is overwritten.
      if (remap) moved[i] = static_cast<std::uint32_t>(kept);
      ++kept;
    }
    name_in += length;
  }
  if (kept != l.files.size()) {
    l.files.resize(kept);
    if (l.other.size() > kept) l.other.resize(kept);
    l.names.resize(name_out);
    if (remap) {
      std::size_t k = 0;
      for (LinkedFile& link : l.links) {
        if (moved[link.index] == kGone) continue;
        link.index = moved[link.index];
        l.links[k++] = link;
      }
      l.links.resize(k);
      k = 0;
      for (WideOther& w : l.wide_other) {
        if (moved[w.index] == kGone) continue;
        w.index = moved[w.index];
        l.wide_other[k++] = w;
      }
      l.wide_other.resize(k);
    }
  }

  // Links: their names stay in the buffer, unused.
  std::size_t kept_links = 0;
  for (const ListedSymlink& s : l.symlinks) {
    const std::string_view name(l.symlink_names.data() + s.name_offset, s.name_length);
    if (match.excludes(name)) {
      LeftOut e;
      e.parent = folder.key;
      e.name.assign(name);
      e.size = s.size;
      e.other = s.other;
      e.modified = s.modified;
      out.push_back(std::move(e));
    } else {
      l.symlinks[kept_links++] = s;
    }
  }
  l.symlinks.resize(kept_links);

  // Subfolders: their names stay in the buffer, unused.
  std::size_t kept_dirs = 0;
  std::string sub;
  for (const PendingDir& d : l.dirs) {
    const std::string_view name(l.dir_names.data() + d.name_offset, d.name_length);
    // The name rules go first, so a cache tag is looked for only in folders they keep.
    bool excluded = match.excludes(name);
    // A path too long to open names no tag that could be read.
    if (!excluded && rules.caches() && folder.path.size() + name.size() < kMaxCacheTagPath) {
      sub.assign(folder.path);
      join_path(sub, name);
      excluded = is_cache_folder(sub);
    }
    if (excluded) {
      LeftOut e;
      e.parent = folder.key;
      e.name.assign(name);
      // The folder has not been walked yet, so its sizes stay at 0.
      e.folder = true;
      e.modified = d.modified;
      out.push_back(std::move(e));
    } else {
      l.dirs[kept_dirs++] = d;
    }
  }
  l.dirs.resize(kept_dirs);
}

}  // namespace tallyroot
