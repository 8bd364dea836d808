#include "child_order.hpp"

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/parallel_for.h>

#include <algorithm>

#include "filter.hpp"
#include "parallel_sort.hpp"
#include "task_handoff.hpp"

namespace tallyroot {
namespace {

unsigned char fold(unsigned char c) noexcept { return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c - 'A' + 'a') : c; }
bool digit(unsigned char c) noexcept { return c >= '0' && c <= '9'; }

// The first sixteen bytes of a name's collation key, big-endian in two
// words, so that comparing two prefixes as integers agrees with name_order
// wherever they differ. The key is the name with ASCII letters folded and each run of
// digits written as '0', the run's length without leading zeros, and those
// digits; a run of 255 digits or more ends the key (names that share such a
// prefix are told apart by name_order itself).
struct NamePrefix {
  std::uint64_t high = 0, low = 0;
  auto operator<=>(const NamePrefix&) const = default;
};

NamePrefix name_prefix(std::string_view name) noexcept {
  unsigned char key[16] = {};
  std::size_t k = 0;
  auto put = [&](unsigned char c) {
    if (k < sizeof key) key[k++] = c;
  };
  for (std::size_t i = 0; i < name.size() && k < sizeof key;) {
    const auto c = static_cast<unsigned char>(name[i]);
    if (!digit(c)) {
      put(fold(c));
      ++i;
      continue;
    }
    std::size_t start = i;
    while (start < name.size() && name[start] == '0') ++start;
    std::size_t end = start;
    while (end < name.size() && digit(static_cast<unsigned char>(name[end]))) ++end;
    put('0');
    if (end - start >= 255) {
      put(255);
      break;
    }
    put(static_cast<unsigned char>(end - start));
    for (std::size_t j = start; j < end; ++j) put(static_cast<unsigned char>(name[j]));
    i = end;
  }
  NamePrefix p;
  for (std::size_t i = 0; i < 8; ++i) p.high = p.high << 8 | key[i];
  for (std::size_t i = 8; i < 16; ++i) p.low = p.low << 8 | key[i];
  return p;
}

// A child with its sort key laid out for comparing without reading the
// nodes: the key's own figure (inverted where larger goes first), the name's
// prefix, and its place in the tree's list for ties.
struct Keyed {
  std::uint64_t primary;
  NamePrefix prefix;
  NodeId id;
  std::uint32_t pos;
};

struct KeyedBefore {
  const Tree* tree;
  bool by_name;
  bool operator()(const Keyed& a, const Keyed& b) const noexcept {
    if (a.primary != b.primary) return a.primary < b.primary;
    if (by_name) {
      if (a.prefix != b.prefix) return a.prefix < b.prefix;
      const int c = name_order(tree->name(a.id), tree->name(b.id));
      if (c != 0) return c < 0;
    }
    return a.pos < b.pos;
  }
};

// The shown children in the tree's order, then sorted by `key`; ties keep
// the tree's order.
std::vector<NodeId> sorted_children(const Tree& tree, NodeId folder, SortKey key) {
  const auto kids = tree.children(folder);
  const bool filtered = tree.filter() != nullptr;
  // Without a filter the tree keeps the size order itself.
  if (key == SortKey::size && !filtered) return {kids.begin(), kids.end()};
  auto keyed_child = [&](std::uint32_t i) {
    const NodeId c = kids[i];
    std::uint64_t primary = 0;
    switch (key) {
      case SortKey::size: primary = ~shown_size(tree, c); break;
      case SortKey::files: primary = ~shown_files(tree, c); break;
      case SortKey::modified: primary = ~static_cast<std::uint64_t>(std::max<std::int64_t>(shown_modified(tree, c), 0)); break;
      case SortKey::name: break;
    }
    return Keyed{primary, key == SortKey::size ? NamePrefix{} : name_prefix(tree.name(c)), c, i};
  };
  constexpr std::size_t kParallelSort = 16384;
  std::vector<Keyed> keyed;
  if (kids.size() >= kParallelSort) {
    // Each key costs a look at a node and its name in no useful order, so
    // the keys are made in parallel too; under a filter the hidden ones are
    // dropped afterwards.
    keyed.resize(kids.size());
    TaskHandoff handoff;
    tbb::parallel_for(tbb::blocked_range<std::uint32_t>(0, static_cast<std::uint32_t>(kids.size()), 4096),
                      [&](const tbb::blocked_range<std::uint32_t>& r) {
                        for (std::uint32_t i = r.begin(); i < r.end(); ++i) keyed[i] = keyed_child(i);
                        handoff.task_done();
                      });
    handoff.after_wait();
    if (filtered)
      std::erase_if(keyed, [&](const Keyed& k) { return !shown(tree, k.id); });
  } else {
    keyed.reserve(kids.size());
    for (std::uint32_t i = 0; i < kids.size(); ++i)
      if (!filtered || shown(tree, kids[i])) keyed.push_back(keyed_child(i));
  }
  const KeyedBefore before{&tree, key != SortKey::size};
  if (keyed.size() >= kParallelSort) {
    sort_in_parallel(keyed.begin(), keyed.end(), before);
  } else {
    std::sort(keyed.begin(), keyed.end(), before);
  }
  std::vector<NodeId> list;
  list.reserve(keyed.size());
  for (const Keyed& k : keyed) list.push_back(k.id);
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

void OrderCache::carry_from(const OrderCache& from, NodeId first, NodeId end, std::int64_t shift,
                            const std::vector<NodeId>& dropped) {
  std::vector<Entry> old;
  {
    std::lock_guard lock(from.mutex_);
    old = from.entries_;
  }
  std::vector<Entry> kept;
  for (Entry& e : old) {
    if (e.folder < first) {
      if (std::find(dropped.begin(), dropped.end(), e.folder) == dropped.end()) kept.push_back(std::move(e));
    } else if (e.folder >= end) {
      auto moved = std::make_shared<std::vector<NodeId>>(*e.list);
      for (NodeId& id : *moved) id = static_cast<NodeId>(std::int64_t{id} + shift);
      kept.push_back({static_cast<NodeId>(std::int64_t{e.folder} + shift), e.key, std::move(moved)});
    }
  }
  std::lock_guard lock(mutex_);
  entries_ = std::move(kept);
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
