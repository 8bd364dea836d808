/*
 * Turns the filter options of the command line into a FilterSpec, and describes such a spec as
 * JSON. take() recognises one option at argv[i], parses its value and stores it; finish(), called
 * after the last take(), hands the stored values to the bridge's own FilterArgs check and rewords
 * its errors in terms of the options. Ages become local midnights in take(), counted back from
 * now_, so finish() handles points in time only. Refusals are reported through `why`.
 */
#include "cli_filter.hpp"

#include <algorithm>
#include <ctime>

#include "app/filter_commands.hpp"
#include "app/wire_errors.hpp"
#include "category.hpp"
#include "utf8.hpp"

namespace tallyroot {
namespace {

char lower(char c) noexcept { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
bool digit(char c) noexcept { return c >= '0' && c <= '9'; }

std::string lowered(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = lower(c);
  return out;
}

// The bytes a size unit stands for; 0 for no unit this reads.
std::uint64_t unit_bytes(std::string_view unit) {
  struct Unit {
    std::string_view name;
    std::uint64_t bytes;
  };
  static constexpr std::uint64_t kKi = 1024;
  static constexpr Unit kUnits[] = {
      {"", 1},           {"b", 1},
      {"k", 1000},       {"kb", 1000},        {"ki", kKi},           {"kib", kKi},
      {"m", 1000000},    {"mb", 1000000},     {"mi", kKi * kKi},     {"mib", kKi * kKi},
      {"g", 1000000000}, {"gb", 1000000000},  {"gi", kKi * kKi * kKi}, {"gib", kKi * kKi * kKi},
      {"t", 1000000000000}, {"tb", 1000000000000}, {"ti", kKi * kKi * kKi * kKi}, {"tib", kKi * kKi * kKi * kKi},
  };
  // Units match in any case, so "MB" and "mb" are both 10^6 while "MiB" is 2^20.
  const std::string key = lowered(unit);
  for (const Unit& u : kUnits)
    if (u.name == key) return u.bytes;
  return 0;
}

bool leap(int year) noexcept { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int days_in_month(int year, int month) noexcept {  // month 0..11
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 1 && leap(year) ? 29 : kDays[month];
}

// The local midnight that starts the day; null when the clock cannot hold it.
std::optional<std::int64_t> local_midnight(int year, int month, int day) {
  // mktime normalises fields outside their range, and parse_age relies on that for days below 1.
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month;
  tm.tm_mday = day;
  tm.tm_isdst = -1;  // as the zone has it on that day
  const std::time_t t = std::mktime(&tm);
  if (t == static_cast<std::time_t>(-1)) return std::nullopt;
  return static_cast<std::int64_t>(t);
}

// Reads plain digits only, so signs and spaces are refused. The limit of 9 digits keeps v within
// an int before it is compared with `most`.
std::optional<int> number(std::string_view digits, int most) {
  if (digits.empty() || digits.size() > 9) return std::nullopt;
  int v = 0;
  for (char c : digits) {
    if (!digit(c)) return std::nullopt;
    v = v * 10 + (c - '0');
  }
  if (v > most) return std::nullopt;
  return v;
}

// Quotes a value for a message; the lossy conversion keeps the message valid UTF-8 whatever bytes
// the argument held.
std::string in_quotes(std::string_view text) {
  std::string out(1, '"');
  out += to_utf8_lossy(text);
  out += '"';
  return out;
}

}  // namespace

// Reads digits, an optional fraction and a unit with nothing between them. A sign, ".5" and "1."
// are refused, the first two because `whole` stays empty, the last because `fraction` does.
std::optional<std::uint64_t> parse_size(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && digit(text[i])) ++i;
  const std::string_view whole = text.substr(0, i);
  std::string_view fraction;
  if (i < text.size() && text[i] == '.') {
    const std::size_t from = ++i;
    while (i < text.size() && digit(text[i])) ++i;
    fraction = text.substr(from, i - from);
    if (fraction.empty()) return std::nullopt;
  }
  // These limits keep the arithmetic below within 128 bits: a whole part under 10^20 times the
  // largest unit, 2^40, stays under 2^107. Leading zeros count as digits.
  if (whole.empty() || whole.size() > 20 || fraction.size() > 18) return std::nullopt;
  const std::uint64_t unit = unit_bytes(text.substr(i));
  if (unit == 0) return std::nullopt;
  if (unit == 1 && !fraction.empty()) return std::nullopt;  // no part of a byte

  __extension__ using Wide = unsigned __int128;
  Wide value = 0;
  for (char c : whole) value = value * 10 + static_cast<unsigned>(c - '0');
  value *= unit;
  if (!fraction.empty()) {
    Wide part = 0, scale = 1;
    for (char c : fraction) {
      part = part * 10 + static_cast<unsigned>(c - '0');
      scale *= 10;
    }
    // Rounds the fraction up to a whole byte. For "1.5GiB" part is 5 and scale 10, which adds
    // 536870912 to 1073741824; for "1.0001k" the 0.1 byte becomes 1 and the result is 1001.
    value += (part * unit + scale - 1) / scale;
  }
  if (value > static_cast<Wide>(UINT64_MAX)) return std::nullopt;
  return static_cast<std::uint64_t>(value);
}

// Gives the local midnight that a date or an age stands for. `well_formed` may be null; it is set
// to true once the text has parsed, even when the result is then empty, so that the caller can
// tell a bad text from a day the clock cannot hold.
std::optional<std::int64_t> parse_age(std::string_view text, std::int64_t now, bool* well_formed) {
  bool ignored = false;
  bool& formed = well_formed ? *well_formed : ignored;
  formed = false;
  // An age has digits before its last letter, so a text with these two dashes cannot be one.
  if (text.size() == 10 && text[4] == '-' && text[7] == '-') {
    const auto year = number(text.substr(0, 4), 9999);
    const auto month = number(text.substr(5, 2), 12);
    const auto day = number(text.substr(8, 2), 31);
    if (!year || *year < 1 || !month || *month < 1 || !day || *day < 1) return std::nullopt;
    // number() lets up to 31 through for every month; this refuses dates such as 2023-02-29, which
    // mktime would silently turn into 1 March.
    if (*day > days_in_month(*year, *month - 1)) return std::nullopt;
    formed = true;
    return local_midnight(*year, *month - 1, *day);
  }
  if (text.size() < 2) return std::nullopt;
  // The maximum keeps both 7 * count and 12 * count within an int.
  const auto count = number(text.substr(0, text.size() - 1), 9999999);
  if (!count) return std::nullopt;
  // The process reads its arguments on one thread, before the scan starts any.
  const std::time_t at = static_cast<std::time_t>(now);
  const std::tm* today = std::localtime(&at);
  if (!today) return std::nullopt;
  const int year = today->tm_year + 1900, month = today->tm_mon, day = today->tm_mday;
  int months = 0;
  switch (lower(text.back())) {
    // The day may drop below 1: five days before 3 March is passed as day -2, which mktime carries
    // back to 26 February, or 27 in a leap year.
    case 'd': formed = true; return local_midnight(year, month, day - *count);
    case 'w': formed = true; return local_midnight(year, month, day - 7 * *count);
    case 'm': months = *count; break;
    case 'y': months = 12 * *count; break;
    default: return std::nullopt;
  }
  formed = true;
  // Counts months since year 0, so that a step back crosses years by itself. From 31 March 2024,
  // "1m" gives 2024 * 12 + 2 - 1 = 24289, which is year 2024 and month 1, February.
  const long long index = static_cast<long long>(year) * 12 + month - months;
  // Division truncates toward zero, so negative indexes are shifted to round down: -1 gives year
  // -1 and month 11, which keeps to_month within 0..11.
  const int to_year = static_cast<int>(index >= 0 ? index / 12 : (index - 11) / 12);
  const int to_month = static_cast<int>(index - static_cast<long long>(to_year) * 12);
  // Caps the day at the length of the target month, so 31 March less a month is 29 February in
  // 2024 and does not spill into March.
  return local_midnight(to_year, to_month, std::min(day, days_in_month(to_year, to_month)));
}

// Moves `i` onto the value when there is one, and leaves it alone for not_mine and missing.
// Repeating an option replaces its earlier value, except for --category, which adds to the list.
CliFilterOptions::Take CliFilterOptions::take(int argc, char** argv, int& i, std::string& why) {
  const std::string_view option = argv[i];
  if (option != "--name" && option != "--category" && option != "--min-size" && option != "--older-than" &&
      option != "--newer-than")
    return Take::not_mine;
  if (i + 1 >= argc) return Take::missing;
  // The next argument is the value whatever it looks like, even when it begins with dashes.
  const std::string_view value = argv[++i];
  if (option == "--name") {
    if (value.empty()) {
      why = "--name needs a pattern";
      return Take::bad;
    }
    name_ = std::string(value);
  } else if (option == "--category") {
    // A comma list or the option again; a name left empty is refused with the rest.
    for (std::size_t from = 0;;) {
      const std::size_t comma = value.find(',', from);
      // The last piece runs to the end of the value: "a,,b" gives "a", "" and "b", and "a," gives
      // "a" and "".
      categories_.emplace_back(value.substr(from, comma == std::string_view::npos ? comma : comma - from));
      if (comma == std::string_view::npos) break;
      from = comma + 1;
    }
  } else if (option == "--min-size") {
    min_size_ = parse_size(value);
    if (!min_size_) {
      why = "--min-size needs a size such as 1048576, 500M (10^6 bytes) or 1.5GiB (2^30 bytes), not " + in_quotes(value);
      return Take::bad;
    }
  } else {
    // What is left is one of the two age options; both are parsed alike and differ only in the
    // bound they set.
    const bool older = option == "--older-than";
    bool well_formed = false;
    const auto when = parse_age(value, now_, &well_formed);
    if (!when) {
      why = std::string(option) +
            (well_formed ? ": the day of " + in_quotes(value) + " lies outside the dates this system's clock holds"
                         : " needs an age such as 30d, 2w, 6m or 1y, or a date YYYY-MM-DD, not " + in_quotes(value));
      return Take::bad;
    }
    (older ? before_ : after_) = when;
    (older ? before_text_ : after_text_) = std::string(value);
  }
  return Take::taken;
}

std::optional<FilterSpec> CliFilterOptions::finish(std::string& why) const {
  handlers::FilterArgs args;
  args.name.value = name_;
  if (!categories_.empty()) args.categories.value = categories_;
  // The bridge's sizes are JSON numbers: the largest one below 2^64 stands in
  // for the sizes a double rounds up to it, and the exact size is put back.
  if (min_size_) args.min_size.value = std::min(static_cast<double>(*min_size_), 18446744073709549568.0);
  if (before_) args.modified_before.value = static_cast<double>(*before_);
  if (after_) args.modified_after.value = static_cast<double>(*after_);
  const std::string_view error = args.invalid();
  if (error.empty()) {
    FilterSpec spec = args.spec;
    // The cast to double also drops low bits above 2^53, where 9007199254740993 becomes
    // 9007199254740992.
    if (min_size_) spec.min_size = *min_size_;
    return spec;
  }
  if (error == kUnknownCategory) {
    std::string known;
    for (std::size_t c = 0; c < kCategoryCount; ++c)
      known += (c ? ", " : "") + std::string(category_key(static_cast<Category>(c)));
    std::string bad;
    // The error does not say which category was refused, so each is checked alone and the first
    // one refused is named.
    for (const std::string& key : categories_) {
      handlers::FilterArgs one;
      one.categories.value = std::vector<std::string>{key};
      if (!one.invalid().empty()) {
        bad = key;
        break;
      }
    }
    why = "unknown category " + in_quotes(bad) + " (the categories are " + known + ")";
  } else if (error == kPatternNotUtf8) {
    why = "the --name pattern is not valid UTF-8";
  } else if (error == kBadPattern) {
    // One error stands for two faults; the length tells them apart.
    why = name_ && name_->size() > kMaxFilterPattern
              ? "the --name pattern is longer than " + std::to_string(kMaxFilterPattern) + " bytes"
              : "unclosed '[' in the --name pattern " + in_quotes(name_.value_or(""));
  } else if (error == kBadDateRange && before_ && after_) {
    why = "no time is both newer than " + in_quotes(after_text_) + " and older than " + in_quotes(before_text_);
  } else {
    why = "the filter is refused: " + std::string(error);
  }
  return std::nullopt;
}

// Keys appear in the order they are inserted here, and a condition that is not set leaves its key
// out.
nlohmann::ordered_json describe_filter(const FilterSpec& spec, std::uint64_t scanned_size, std::uint64_t scanned_files) {
  nlohmann::ordered_json f;
  f["counts"] = "matching files only";
  // nlohmann's dump throws on invalid UTF-8 by default, so the name has to be valid.
  if (!spec.name.empty()) f["name"] = spec.name;
  if (spec.categories != 0) {
    auto& list = f["categories"] = nlohmann::ordered_json::array();
    // Bit c of the mask stands for the category with number c, so the keys come out in enum order
    // whatever order they were given in.
    for (std::size_t c = 0; c < kCategoryCount; ++c)
      if ((spec.categories >> c) & 1u) list.push_back(category_key(static_cast<Category>(c)));
  }
  if (spec.min_size != 0) f["minSize"] = spec.min_size;
  if (spec.modified_after) f["modifiedAfter"] = *spec.modified_after;
  if (spec.modified_before) f["modifiedBefore"] = *spec.modified_before;
  // `all` refers into `f`, and ordered_json keeps its members in a vector, so adding another key
  // to `f` while `all` is in use could leave it dangling.
  auto& all = f["scanned"];
  all["size"] = scanned_size;
  if (saturated(scanned_size)) all["sizeSaturated"] = true;
  all["files"] = scanned_files;
  return f;
}

}  // namespace tallyroot
