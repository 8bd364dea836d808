/*
 * Answers read queries on the current tree. Each handler passes its query to read_tree, which runs
 * it under a shared lock and returns an empty optional when there is no tree; the handler turns
 * that into an error or an empty record and otherwise encodes the result as JSON.
 * PageArgs::invalid settles the sort key and direction that get_children reads, so it has to run
 * before that handler for a request's sort and order to count.
 */
#include "app/view_commands.hpp"

#include "queries.hpp"
#include "app/wire.hpp"

namespace tallyroot::handlers {
namespace {

// Runs a query on the current tree under the shared lock. The lock covers the
// query only: the tree is kept alive by `tree`, so the answer (whose names
// point into it) can be encoded after the lock is released.
template <typename Query>
auto read_tree(AppState& app, std::shared_ptr<const Tree>& tree, Query&& query) {
  std::shared_lock lock(app.tree_mutex);
  tree = app.tree;
  using Result = decltype(query(*tree));
  // The decltype above does not evaluate the query, so a null tree is not dereferenced before this
  // check.
  if (!tree) return std::optional<Result>{};
  return std::optional<Result>{query(*tree)};
}

}  // namespace

std::string_view PageArgs::invalid() {
  // Starts from the default, so a call without `sort` does not depend on what the fields held
  // before.
  key = SortKey::size;
  if (sort.value) {
    const auto named = sort_key_named(*sort.value);
    if (!named) return kUnknownSort;
    key = *named;
  }
  // The default direction depends on the key, so it is taken after the key is settled and before
  // `order` can override it: "asc" without a sort gives size ascending.
  descending = natural_descending(key);
  if (order.value) {
    if (*order.value != "asc" && *order.value != "desc") return kUnknownSort;
    descending = *order.value == "desc";
  }
  return {};
}

Reply get_view(CommandContext& c, const ViewArgs& a) {
  std::shared_ptr<const Tree> tree;
  auto view = read_tree(*c.app, tree, [&](const Tree& t) { return view_slice(t, a.id, a.depth, a.min_ratio); });
  // The outer optional is empty without a tree, the inner one when the query has no answer for the
  // id; both give the same error.
  if (!view || !*view) return fail(kUnknown);
  std::string out;
  write_view_node(out, **view);
  return ok(std::move(out));
}

Reply get_children(CommandContext& c, const PageArgs& a) {
  std::shared_ptr<const Tree> tree;
  auto items = read_tree(*c.app, tree, [&](const Tree& t) { return children_page(t, a.id, a.offset, a.limit, a.key, a.descending); });
  std::string out;
  write_items(out, items ? *items : std::vector<Item>{});
  return ok(std::move(out));
}

Reply get_crumbs(CommandContext& c, const IdArgs& a) {
  std::shared_ptr<const Tree> tree;
  auto crumbs = read_tree(*c.app, tree, [&](const Tree& t) { return crumb_trail(t, a.id); });
  std::string out;
  write_crumbs(out, crumbs ? *crumbs : std::vector<Crumb>{});
  return ok(std::move(out));
}

Reply get_crumb_lists(CommandContext& c, const CrumbListArgs& a) {
  const std::vector<std::uint32_t>& ids = a.ids.ids;
  std::shared_ptr<const Tree> tree;
  // One lock covers all the trails, so they describe the same tree. An id given twice gets its
  // trail twice, which keeps the answer parallel to `ids`.
  auto lists = read_tree(*c.app, tree, [&](const Tree& t) {
    std::vector<std::vector<Crumb>> all;
    all.reserve(ids.size());
    for (NodeId id : ids) all.push_back(crumb_trail(t, id));
    return all;
  });
  // Without a tree every node has an empty trail.
  if (!lists) lists.emplace(ids.size());
  std::string out;
  write_array(out, *lists, write_crumbs);
  return ok(std::move(out));
}

Reply get_largest(CommandContext& c, const LargestArgs& a) {
  std::shared_ptr<const Tree> tree;
  auto items = read_tree(*c.app, tree, [&](const Tree& t) { return largest_files(t, a.id, a.limit); });
  std::string out;
  write_items(out, items ? *items : std::vector<Item>{});
  return ok(std::move(out));
}

Reply get_categories(CommandContext& c, const IdArgs& a) {
  std::shared_ptr<const Tree> tree;
  auto totals = read_tree(*c.app, tree, [&](const Tree& t) { return category_totals(t, a.id); });
  std::string out;
  write_totals(out, totals ? *totals : CategoryTotals{});
  return ok(std::move(out));
}

Reply get_path(CommandContext& c, const IdArgs& a) {
  std::shared_ptr<const Tree> tree;
  auto path = read_tree(*c.app, tree, [&](const Tree& t) { return node_path(t, a.id); });
  if (!path || !*path) return fail(kUnknown);
  std::string out;
  write_string(out, **path);
  return ok(std::move(out));
}

}  // namespace tallyroot::handlers
