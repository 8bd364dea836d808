#include "child_order.hpp"

#include <algorithm>

#include "filter.hpp"

namespace tallyroot {
namespace {

unsigned char fold(unsigned char c) noexcept { return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c - 'A' + 'a') : c; }
bool digit(unsigned char c) noexcept { return c >= '0' && c <= '9'; }

// The comparison of `key` in its own direction; true when a goes first.
struct Before {
  const Tree& tree;
  SortKey key;
  bool operator()(NodeId a, NodeId b) const noexcept {
    switch (key) {
      case SortKey::size: return shown_size(tree, a) > shown_size(tree, b);
      case SortKey::files: {
        const std::uint64_t fa = shown_files(tree, a), fb = shown_files(tree, b);
        if (fa != fb) return fa > fb;
        break;
      }
      case SortKey::modified: {
        const std::int64_t ma = shown_modified(tree, a), mb = shown_modified(tree, b);
        if (ma != mb) return ma > mb;
        break;
      }
      case SortKey::name: break;
    }
    return name_order(tree.name(a), tree.name(b)) < 0;
  }
};

// The shown children in the tree's order, then sorted stably by `key`.
std::vector<NodeId> sorted_children(const Tree& tree, NodeId folder, SortKey key) {
  const auto kids = tree.children(folder);
  std::vector<NodeId> list;
  if (tree.filter()) {
    for (NodeId c : kids)
      if (shown(tree, c)) list.push_back(c);
  } else {
    list.assign(kids.begin(), kids.end());
  }
  // Without a filter the tree keeps the size order itself.
  if (key != SortKey::size || tree.filter()) std::stable_sort(list.begin(), list.end(), Before{tree, key});
  return list;
}

OrderCache::List cached_children(const Tree& tree, NodeId folder, SortKey key) {
  if (auto list = tree.orders().find(folder, key)) return list;
  auto list = std::make_shared<const std::vector<NodeId>>(sorted_children(tree, folder, key));
  tree.orders().keep(folder, key, list);
  return list;
}

std::vector<NodeId> window(std::span<const NodeId> list, bool reversed, std::uint64_t offset, std::uint64_t limit) {
  std::vector<NodeId> out;
  if (offset >= list.size()) return out;
  const std::uint64_t n = std::min<std::uint64_t>(limit, list.size() - offset);
  out.reserve(n);
  for (std::uint64_t i = 0; i < n; ++i) out.push_back(reversed ? list[list.size() - 1 - offset - i] : list[offset + i]);
  return out;
}

}  // namespace

std::optional<SortKey> sort_key_named(std::string_view name) noexcept {
  if (name == "size") return SortKey::size;
  if (name == "name") return SortKey::name;
  if (name == "files") return SortKey::files;
  if (name == "modified") return SortKey::modified;
  return std::nullopt;
}

bool natural_descending(SortKey key) noexcept { return key != SortKey::name; }

int name_order(std::string_view a, std::string_view b) noexcept {
  std::size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    const auto ca = static_cast<unsigned char>(a[i]), cb = static_cast<unsigned char>(b[j]);
    if (digit(ca) && digit(cb)) {
      // Compare the runs by value: without leading zeros, the longer run is
      // the larger number, and runs of one length compare digit by digit.
      std::size_t ia = i, jb = j;
      while (ia < a.size() && a[ia] == '0') ++ia;
      while (jb < b.size() && b[jb] == '0') ++jb;
      std::size_t ea = ia, eb = jb;
      while (ea < a.size() && digit(static_cast<unsigned char>(a[ea]))) ++ea;
      while (eb < b.size() && digit(static_cast<unsigned char>(b[eb]))) ++eb;
      if (ea - ia != eb - jb) return ea - ia < eb - jb ? -1 : 1;
      const int c = a.substr(ia, ea - ia).compare(b.substr(jb, eb - jb));
      if (c != 0) return c < 0 ? -1 : 1;
      i = ea;
      j = eb;
      continue;
    }
    const unsigned char fa = fold(ca), fb = fold(cb);
    if (fa != fb) return fa < fb ? -1 : 1;
    ++i;
    ++j;
  }
  if (i < a.size() || j < b.size()) return i < a.size() ? 1 : -1;
  const int raw = a.compare(b);
  return raw < 0 ? -1 : raw > 0 ? 1 : 0;
}

OrderCache::List OrderCache::find(NodeId folder, SortKey key) const {
  std::lock_guard lock(mutex_);
  for (const Entry& e : entries_)
    if (e.folder == folder && e.key == key) return e.list;
  return nullptr;
}

void OrderCache::keep(NodeId folder, SortKey key, List list) {
  std::lock_guard lock(mutex_);
  for (const Entry& e : entries_)
    if (e.folder == folder && e.key == key) return;  // another reader sorted it meanwhile
  if (entries_.size() == kEntries) entries_.erase(entries_.begin());
  entries_.push_back({folder, key, std::move(list)});
}

void OrderCache::clear() {
  std::lock_guard lock(mutex_);
  entries_.clear();
}

std::vector<NodeId> ordered_children(const Tree& tree, NodeId folder, SortKey key, bool descending,
                                     std::uint64_t offset, std::uint64_t limit) {
  const bool reversed = descending != natural_descending(key);
  if (key == SortKey::size && !tree.filter()) return window(tree.children(folder), reversed, offset, limit);
  if (tree.child_count(folder) >= kCachedOrderChildren) {
    const OrderCache::List list = cached_children(tree, folder, key);
    return window(*list, reversed, offset, limit);
  }
  const std::vector<NodeId> list = sorted_children(tree, folder, key);
  return window(list, reversed, offset, limit);
}

OrderCache::List largest_first_children(const Tree& tree, NodeId folder) {
  if (tree.child_count(folder) >= kCachedOrderChildren) return cached_children(tree, folder, SortKey::size);
  return std::make_shared<const std::vector<NodeId>>(sorted_children(tree, folder, SortKey::size));
}

}  // namespace tallyroot
