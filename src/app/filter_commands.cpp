/*
 * Turns filter arguments into a FilterSpec, puts the computed state on the current tree, and
 * reports matching files and age bands from that tree. FilterArgs::invalid() has to run before
 * set_filter, which takes its criteria from the spec built there. Filter asks are numbered by one
 * shared counter, while each thread keeps the number of the ask it is serving. Comparing the two
 * lets setting or clearing a filter give up when a newer ask has arrived.
 */
#include "app/filter_commands.hpp"

#include <atomic>
#include <cmath>
#include <ctime>

#include "ages.hpp"
#include "queries.hpp"
#include "app/wire.hpp"

namespace tallyroot::handlers {
namespace {

// A whole number of seconds within the signed 64-bit range.
std::optional<std::int64_t> whole_seconds(double v) {
  // The limits lie just inside the signed 64-bit range (about 9.223e18), so the cast below cannot
  // overflow. NaN and infinities are refused first; 1.5 fails the floor test, while -3.0 passes as
  // -3.
  if (!std::isfinite(v) || v != std::floor(v) || v < -9.2e18 || v > 9.2e18) return std::nullopt;
  return static_cast<std::int64_t>(v);
}

std::optional<Category> category_named(std::string_view key) {
  for (std::size_t i = 0; i < kCategoryCount; ++i)
    if (category_key(static_cast<Category>(i)) == key) return static_cast<Category>(i);
  return std::nullopt;
}

void write_count(std::string& out, const Tree& tree, NodeId id) {
  out += "{\"files\":";
  write_uint(out, shown_files(tree, id));
  out += ",\"bytes\":";
  write_uint(out, shown_size(tree, id));
  out += '}';
}

// {"active","root":{"files","bytes"},"focus":{...}|null}
std::string filter_answer(const Tree& tree, const std::optional<std::uint32_t>& focus) {
  std::string out = "{\"active\":";
  write_bool(out, tree.filter() != nullptr);
  out += ",\"root\":";
  write_count(out, tree, 0);
  out += ",\"focus\":";
  // This tests whether an id was given, not its value, so id 0, the root, is a valid focus. An id
  // the tree has no record of gives null and not an error.
  if (focus && item_record(tree, *focus)) {
    write_count(out, tree, *focus);
  } else {
    out += "null";
  }
  out += '}';
  return out;
}

// Relaxed access is enough for this counter, since only the number itself is compared and no other
// data is handed over through it.
std::atomic<std::uint64_t> g_newest_ask{0};

struct Entry {
  NodeId id;
  std::string path;
  std::uint64_t bytes;
  std::uint64_t files;
  bool is_dir;
};

}  // namespace

// Starts from a fresh spec, so a second call keeps nothing of the first. Parts are checked in a
// fixed order and the first bad one decides the error text.
std::string_view FilterArgs::invalid() {
  spec = FilterSpec{};
  if (name.value) spec.name = *name.value;
  if (categories.value) {
    for (const std::string& key : *categories.value) {
      const auto cat = category_named(key);
      if (!cat) return kUnknownCategory;
      // One bit per category: index 3 sets the value 8. A key given twice sets the same bit again
      // and changes nothing.
      spec.categories |= static_cast<std::uint8_t>(1u << static_cast<unsigned>(*cat));
    }
  }
  if (min_size.value) {
    const double v = *min_size.value;
    // The last bound is 2^64, which a double holds exactly and which is the first value too large
    // for the cast.
    if (!std::isfinite(v) || v < 0 || v != std::floor(v) || v >= 18446744073709551616.0) return kBadMinSize;
    spec.min_size = static_cast<std::uint64_t>(v);
  }
  if (modified_before.value) {
    const auto t = whole_seconds(*modified_before.value);
    if (!t) return kBadDateRange;
    spec.modified_before = t;
  }
  if (modified_after.value) {
    const auto t = whole_seconds(*modified_after.value);
    if (!t) return kBadDateRange;
    spec.modified_after = t;
  }
  if (const auto error = check_filter(spec)) {
    switch (*error) {
      case FilterError::bad_pattern: return kBadPattern;
      case FilterError::name_not_utf8: return kPatternNotUtf8;
      case FilterError::empty_range: return kBadDateRange;
    }
  }
  return {};
}

std::string_view AgesArgs::invalid() const {
  if (now.value && !whole_seconds(*now.value)) return kBadDateRange;
  return {};
}

// fetch_add gives the value before the addition, so the first ask gets number 1 and 0 stays free
// to mean that none was announced.
std::uint64_t announce_filter_ask() noexcept { return g_newest_ask.fetch_add(1, std::memory_order_relaxed) + 1; }
std::uint64_t newest_filter_ask() noexcept { return g_newest_ask.load(std::memory_order_relaxed); }
std::uint64_t& this_threads_filter_ask() noexcept {
  thread_local std::uint64_t ask = 0;
  return ask;
}

namespace {

// Whether a newer filter ask has arrived since this thread's own; never for
// an ask no host announced. A host may start two waiting asks in either
// order: the older one, should it come second, then changes nothing.
FilterStop overtaken() {
  // The number is read here and captured by value, so the stop test keeps comparing this thread's
  // ask even if it is called on another thread. Ask 4 is overtaken as soon as the newest is 5.
  const std::uint64_t mine = this_threads_filter_ask();
  if (mine == 0) return {};
  return [mine] { return newest_filter_ask() != mine; };
}

}  // namespace

Reply set_filter(CommandContext& c, const FilterArgs& a) {
  Tree& tree = *c.slot.tree();
  const FilterStop stop = overtaken();
  // An empty spec removes the filter. The stop test comes first, or a late older ask would wipe
  // out the filter a newer one has set.
  if (a.spec.empty()) {
    if (stop && stop()) return fail(kCancelledOpen);
    tree.set_filter(nullptr);
  } else {
    auto state = compute_filter(tree, a.spec, stop);
    if (!state) return fail(kCancelledOpen);
    tree.set_filter(std::move(state));
  }
  return ok(filter_answer(tree, a.focus.value));
}

Reply clear_filter(CommandContext& c, const NoArgs&) {
  const std::shared_ptr<Tree>& tree = c.slot.tree();
  // An ask that was not announced has an empty FilterStop, hence the test before the call. Having
  // no tree is no error here, unlike in the queries below.
  if (const FilterStop stop = overtaken(); stop && stop()) return fail(kCancelledOpen);
  if (tree) tree->set_filter(nullptr);
  return ok("null");
}

Reply get_matching_files(CommandContext& c, const MatchingArgs& a) {
  const std::shared_ptr<Tree> tree = c.slot.tree();
  if (!tree || !item_record(*tree, a.id)) return fail(kUnknown);
  const Tree& t = *tree;
  const FilterState* filter = t.filter();
  const std::uint64_t cap = std::min(a.limit, kMaxMatchingFiles);
  // Depth first in the lists' order. A folder at or below a name match all
  // of whose files match is one entry (its own size and its links', which no
  // filter counts, go with it); any other folder is looked into. The
  // list stops at `cap` entries or at the budget of path bytes, whichever
  // comes first; `entries` counts them all.
  std::vector<Entry> entries;
  std::uint64_t total = 0;
  std::size_t path_bytes = 0;
  // With a limit of 0 nothing is listed, but the walk still runs to count the entries.
  bool listing = cap > 0;
  std::vector<NodeId> stack{a.id};
  while (!stack.empty()) {
    const NodeId at = stack.back();
    stack.pop_back();
    if (!shown(t, at)) continue;
    const Node& n = t.node(at);
    // A name-matched folder with 10 files, all 10 shown, is one entry; with 9 shown it is opened.
    // Without a filter no folder is whole, so the entries are single files.
    const bool whole =
        n.is_folder() && filter && (filter->marks[at] & kNameMatches) && shown_files(t, at) == t.files(at);
    if (!n.is_folder() || whole) {
      ++total;
      if (!listing) continue;
      std::string path = node_path(t, at).value_or("");
      path_bytes += path.size();
      // The path that crosses the budget is left out as well. Listing stays off from here on, even
      // for shorter paths, so the list is an unbroken start of the full order.
      if (path_bytes > kMaxMatchingPathBytes) {
        listing = false;
        continue;
      }
      entries.push_back({at, std::move(path), shown_size(t, at), shown_files(t, at), n.is_folder()});
      listing = entries.size() < cap;
      continue;
    }
    const auto kids = t.children(at);
    // Pushed last to first, so that the first child is popped first. Testing before the decrement
    // keeps the unsigned index from wrapping in an empty folder.
    for (std::size_t i = kids.size(); i-- > 0;) stack.push_back(kids[i]);
  }
  std::string out = "{\"items\":";
  write_array(out, entries, [&](std::string& o, const Entry& e) {
    o += "{\"id\":";
    write_uint(o, e.id);
    o += ",\"path\":";
    write_string(o, e.path);
    o += ",\"size\":";
    write_uint(o, e.bytes);
    o += ",\"files\":";
    write_uint(o, e.files);
    o += ",\"isDir\":";
    write_bool(o, e.is_dir);
    o += '}';
  });
  out += ",\"entries\":";
  write_uint(out, total);
  // Both totals come from the starting node and not from the listed entries, so they still cover
  // what the cap or the path budget cut off.
  out += ",\"files\":";
  write_uint(out, shown_files(t, a.id));
  out += ",\"bytes\":";
  write_uint(out, shown_size(t, a.id));
  out += '}';
  return ok(std::move(out));
}

Reply get_ages(CommandContext& c, const AgesArgs& a) {
  const std::shared_ptr<Tree> tree = c.slot.tree();
  if (!tree) return fail(kUnknown);
  // The cast relies on AgesArgs::invalid() having refused fractions and out-of-range values.
  const std::int64_t now = a.now.value ? static_cast<std::int64_t>(*a.now.value) : static_cast<std::int64_t>(std::time(nullptr));
  const auto bands = age_bands(*tree, a.id, now);
  if (!bands) return fail(kUnknown);
  // Names are matched to bands by position, so their order must follow that of age_bands.
  static constexpr const char* kNames[kAgeBands] = {"thisMonth", "thisYear", "oneToTwoYears", "twoToFiveYears",
                                                    "older"};
  std::string out = "{\"bands\":[";
  for (std::size_t i = 0; i < kAgeBands; ++i) {
    if (i) out += ',';
    out += "{\"band\":\"";
    out += kNames[i];
    out += "\",\"bytes\":";
    write_uint(out, (*bands)[i].bytes);
    out += ",\"files\":";
    write_uint(out, (*bands)[i].files);
    out += '}';
  }
  out += "],\"bounds\":";
  write_array(out, age_bounds(now), write_int);
  out += '}';
  return ok(std::move(out));
}

}  // namespace tallyroot::handlers
