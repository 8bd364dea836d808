#pragma once
// The commands that read the current tree: get_view, get_children,
// get_crumbs, get_crumb_lists, get_largest, get_categories and get_path.
// Without a tree, get_view and get_path fail with kUnknown and the others
// answer empty lists (six zeros for the categories).

#include "app/command_table.hpp"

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

struct PageArgs {
  std::uint32_t id = 0;
  std::uint64_t offset = 0;
  std::uint64_t limit = 0;
  template <typename Fields>
  void fields(Fields& f) {
    f("id", id);
    f("offset", offset);
    f("limit", limit);
  }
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
