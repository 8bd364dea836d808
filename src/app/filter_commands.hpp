#pragma once
// The filter over the current tree and the answers made for it: set_filter,
// clear_filter, get_matching_files and get_ages.
//
// The filter belongs to the tree it was set on: a new scan or an opened saved
// scan starts without one. A move to the trash and its undo keep the filter's
// totals right as they happen.

#include <string>

#include "app/command_table.hpp"
#include "filter.hpp"

namespace tallyroot::handlers {

// The most entries one get_matching_files answer lists, and the most bytes
// their paths take together (a tree nested very deeply has very long paths).
inline constexpr std::uint64_t kMaxMatchingFiles = 10000;
inline constexpr std::size_t kMaxMatchingPathBytes = 16u << 20;

struct FilterArgs {
  MaybeText name;
  MaybeTexts categories;
  MaybeNumber min_size;
  MaybeNumber modified_before;
  MaybeNumber modified_after;
  MaybeId focus;
  FilterSpec spec;  // made by invalid()

  template <typename Fields>
  void fields(Fields& f) {
    f.optional("name", name);
    f.optional("categories", categories);
    f.optional("minSize", min_size);
    f.optional("modifiedBefore", modified_before);
    f.optional("modifiedAfter", modified_after);
    f.optional("focus", focus);
  }
  // Builds `spec`; the error text of the first bad part, or empty.
  std::string_view invalid();
};

struct MatchingArgs {
  std::uint32_t id = 0;
  std::uint64_t limit = 0;
  template <typename Fields>
  void fields(Fields& f) {
    f("id", id);
    f("limit", limit);
  }
};

struct AgesArgs {
  std::uint32_t id = 0;
  MaybeNumber now;
  template <typename Fields>
  void fields(Fields& f) {
    f("id", id);
    f.optional("now", now);
  }
  std::string_view invalid() const;
};

// The filter asks announced by a host as they arrive, before they wait for
// their turn (see ArrivingCommand): the newest one's number, and this
// thread's own ask (0: none announced; such a pass is never stopped).
std::uint64_t announce_filter_ask() noexcept;
std::uint64_t newest_filter_ask() noexcept;
std::uint64_t& this_threads_filter_ask() noexcept;

// A set_filter whose pass a newer ask overtakes stops and answers
// kCancelledOpen, leaving the tree's filter as it was.
Reply set_filter(CommandContext& c, const FilterArgs& a);
Reply clear_filter(CommandContext& c, const NoArgs& a);
Reply get_matching_files(CommandContext& c, const MatchingArgs& a);
Reply get_ages(CommandContext& c, const AgesArgs& a);

}  // namespace tallyroot::handlers
