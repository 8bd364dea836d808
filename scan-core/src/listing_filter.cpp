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
  if (path.size() <= root_length) return {};
  std::string rel(path.substr(root_length));
  std::size_t start = 0;
  while (start < rel.size() && (rel[start] == '/' || rel[start] == '\\')) ++start;
  rel.erase(0, start);
#ifdef _WIN32
  for (char& c : rel)
    if (c == '\\') c = '/';
#endif
  return rel;
}

class Matcher {
 public:
  Matcher(const Exclusions& rules, std::string_view path, std::size_t root_length)
      : rules_(rules), folder_(relative_folder(path, root_length)) {}

  const std::string& folder() const { return folder_; }

  bool excludes(std::string_view name) {
    if (!rules_.has_path_patterns()) return rules_.excludes(name, {});
    relative_.assign(folder_);
    if (!relative_.empty()) relative_ += '/';
    relative_.append(name);
    return rules_.excludes(name, relative_);
  }

 private:
  const Exclusions& rules_;
  std::string folder_;
  std::string relative_;
};

// Finds folders of a tree by their path below the root. Each folder's
// subfolders are indexed by name the first time a path goes through it, so
// that many lookups in a wide folder stay linear.
class FolderFinder {
 public:
  explicit FolderFinder(const Tree& tree) : tree_(tree) {}

  NodeId find(std::string_view relative) {
    NodeId at = 0;
    while (!relative.empty()) {
      const std::size_t slash = relative.find('/');
      const std::string_view part = relative.substr(0, slash);
      relative = slash == std::string_view::npos ? std::string_view() : relative.substr(slash + 1);
      auto [it, added] = index_.try_emplace(at);
      if (added) {
        for (const NodeId child : tree_.children(at))
          if (tree_.node(child).is_folder()) it->second.emplace(tree_.name(child), child);
      }
      const auto found = it->second.find(part);
      if (found == it->second.end()) return kNoNode;
      at = found->second;
    }
    return at;
  }

 private:
  const Tree& tree_;
  std::unordered_map<NodeId, std::unordered_map<std::string_view, NodeId>> index_;
};

}  // namespace

ExcludedEntries gather_left_out(const Tree& tree, std::vector<LeftOut>&& left_out, const ExclusionRules& rules) {
  ExcludedEntries out;
  out.patterns = rules.patterns;
  out.caches = rules.caches;
  // Folders were listed in any order across threads; each is looked up once.
  std::stable_sort(left_out.begin(), left_out.end(),
                   [](const LeftOut& a, const LeftOut& b) { return a.folder_path < b.folder_path; });
  out.entries.reserve(left_out.size());
  FolderFinder finder(tree);
  const std::string* last = nullptr;
  NodeId parent = kNoNode;
  for (LeftOut& e : left_out) {
    if (!last || *last != e.folder_path) {
      parent = finder.find(e.folder_path);
      last = &e.folder_path;
    }
    if (parent == kNoNode) continue;
    ++out.count;
    out.bytes = saturating_add(out.bytes, e.size);
    out.entries.push_back({parent, std::move(e.name), e.folder, e.size, e.other, e.modified});
  }
  std::stable_sort(out.entries.begin(), out.entries.end(),
                   [](const ExcludedEntry& a, const ExcludedEntry& b) { return a.parent < b.parent; });
  std::vector<LeftOut>().swap(left_out);
  return out;
}

void filter_listing(const Exclusions& rules, std::string_view path, std::size_t root_length, Listing& l,
                    std::vector<LeftOut>& out) {
  Matcher match(rules, path, root_length);

  // Files: the names lie back to back, so the kept ones move up over the
  // gaps; links and wide sizes follow their file's new index.
  std::vector<std::uint32_t> moved;
  const bool remap = !l.links.empty() || !l.wide_other.empty();
  if (remap) moved.assign(l.files.size(), kGone);
  std::size_t kept = 0, name_in = 0, name_out = 0;
  for (std::size_t i = 0; i < l.files.size(); ++i) {
    const ScannedFile f = l.files[i];
    const std::size_t length = f.name_length();
    const std::string_view name(l.names.data() + name_in, length);
    if (match.excludes(name)) {
      LeftOut e;
      e.folder_path = match.folder();
      e.name.assign(name);
      e.size = f.size;
      e.other = i < l.other.size() ? unpack_other(l.other[i], l.apparent) : 0;
      if (i < l.other.size() && l.other[i] == kWideOther) {
        for (const WideOther& w : l.wide_other)
          if (w.index == i) e.other = w.size;
      }
      e.modified = f.modified();
      out.push_back(std::move(e));
      // A sum that reached the ceiling stays there: what it lost is unknown.
      if (l.bytes != UINT64_MAX) l.bytes -= f.size <= l.bytes ? f.size : l.bytes;
    } else {
      if (name_out != name_in) std::memmove(l.names.data() + name_out, l.names.data() + name_in, length);
      name_out += length;
      l.files[kept] = f;
      if (i < l.other.size()) l.other[kept] = l.other[i];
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

  // Subfolders: their names stay in the buffer, unused.
  std::size_t kept_dirs = 0;
  std::string sub;
  for (const PendingDir& d : l.dirs) {
    const std::string_view name(l.dir_names.data() + d.name_offset, d.name_length);
    bool excluded = match.excludes(name);
    if (!excluded && rules.caches()) {
      sub.assign(path);
      join_path(sub, name);
      excluded = is_cache_folder(sub);
    }
    if (excluded) {
      LeftOut e;
      e.folder_path = match.folder();
      e.name.assign(name);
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
