#pragma once
// The filter options of `tallyroot scan`: --name, --category, --min-size,
// --older-than and --newer-than. They are read into the bridge's own filter
// arguments and checked by the same code as set_filter, so the command line
// and the window take and refuse exactly the same filters.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "filter.hpp"

namespace tallyroot {

// A size in bytes: a whole number, or a number (a fraction allowed) with a
// unit. k, M, G and T (with or without a trailing B) are powers of 1000; KiB,
// MiB, GiB and TiB (or Ki, Mi, Gi, Ti) powers of 1024. Case is ignored. A
// fraction of a byte is rounded up. Null when the text is none of these or the
// size does not fit in 64 bits.
std::optional<std::uint64_t> parse_size(std::string_view text);

// The moment an age or a date stands for, in seconds: the local midnight that
// starts the day YYYY-MM-DD, or the day N days (d), weeks (w), months (m) or
// years (y) before the local date of `now`. A month or year back that has no
// such day (March 31 one month back) is the last day of that month. Null when
// the text is neither or the day lies outside what the system's clock holds;
// `well_formed`, when given, tells the two apart.
std::optional<std::int64_t> parse_age(std::string_view text, std::int64_t now, bool* well_formed = nullptr);

class CliFilterOptions {
 public:
  explicit CliFilterOptions(std::int64_t now) : now_(now) {}

  enum class Take {
    not_mine,  // argv[i] is no filter option
    taken,     // the option and its value are read; i is on the value
    missing,   // the option is the last argument, with no value after it
    bad,       // the value is refused; `why` says why
  };
  Take take(int argc, char** argv, int& i, std::string& why);

  // The filter, checked as set_filter checks it; null with `why` set when it
  // is refused. An empty spec when no filter option was given.
  std::optional<FilterSpec> finish(std::string& why) const;

 private:
  std::int64_t now_;
  std::optional<std::string> name_;
  std::vector<std::string> categories_;
  std::optional<std::uint64_t> min_size_;
  std::optional<std::int64_t> before_;
  std::optional<std::int64_t> after_;
  std::string before_text_;
  std::string after_text_;
};

// The filter as the output describes it: the spec in the bridge's keys, and
// what the whole scan held beside the matching files the totals count.
nlohmann::ordered_json describe_filter(const FilterSpec& spec, std::uint64_t scanned_size, std::uint64_t scanned_files);

}  // namespace tallyroot
