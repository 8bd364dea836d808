#pragma once
// The commands that read the current tree: get_view, get_children,
// get_crumbs, get_crumb_lists, get_largest, get_categories and get_path.
// Without a tree, get_view and get_path fail with kUnknown and the others
// answer empty lists (six zeros for the categories).

#include "app/command_table.hpp"
#include "child_order.hpp"

namespace tallyroot::handlers {

// The most nodes one get_crumb_lists call takes.
inline constexpr std::size_t kMaxCrumbLists = 1000;

struct ViewArgs {
  std::uint32_t id = 0;
  std::uint32_t depth = 0;
  double min_ratio = 0;
  template <typename Fields>
  void fields(Fields& f) {
    f("id", id);
    f("depth", depth);
    f("minRatio", min_ratio);
  }
};

// A page of children in the order of `sort` ("size" when left out, or
// "name", "files", "modified"; child_order.hpp) and `order` ("asc" or
// "desc"; each key's own direction when left out).
struct PageArgs {
  std::uint32_t id = 0;
  std::uint64_t offset = 0;
  std::uint64_t limit = 0;
  MaybeText sort;
  MaybeText order;
  SortKey key = SortKey::size;
  bool descending = true;
  template <typename Fields>
  void fields(Fields& f) {
    f("id", id);
    f("offset", offset);
    f("limit", limit);
    f.optional("sort", sort);
    f.optional("order", order);
  }
  // Sets `key` and `descending`; kUnknownSort for names it does not know.
  std::string_view invalid();
};

struct LargestArgs {
  std::uint32_t id = 0;
  std::uint64_t limit = 0;
  template <typename Fields>
  void fields(Fields& f) {
    f("id", id);
    f("limit", limit);
  }
};

struct CrumbListArgs {
  IdList ids{kMaxCrumbLists, {}};
  template <typename Fields>
  void fields(Fields& f) {
    f("ids", ids);
  }
};

Reply get_view(CommandContext& c, const ViewArgs& a);
Reply get_children(CommandContext& c, const PageArgs& a);
Reply get_crumbs(CommandContext& c, const IdArgs& a);
// The crumbs of many nodes in one answer, parallel to `ids`, for lists that
// show where each of their items lies.
Reply get_crumb_lists(CommandContext& c, const CrumbListArgs& a);
Reply get_largest(CommandContext& c, const LargestArgs& a);
Reply get_categories(CommandContext& c, const IdArgs& a);
Reply get_path(CommandContext& c, const IdArgs& a);

}  // namespace tallyroot::handlers
