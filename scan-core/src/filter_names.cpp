#include "filter_names.hpp"

#include "exclusions.hpp"
#include "utf8.hpp"

namespace tallyroot {
namespace {

char fold(char c) noexcept { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string folded(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = fold(c);
  return out;
}

// `needle` is in lower case. Most places in a name fail on their first byte:
// that one is compared in both cases before anything is folded.
bool contains_folded(std::string_view name, std::string_view needle) noexcept {
  const std::size_t n = needle.size();
  if (n == 0) return true;
  if (n > name.size()) return false;
  const char lower = needle[0];
  const char upper = lower >= 'a' && lower <= 'z' ? static_cast<char>(lower - 'a' + 'A') : lower;
  const char* at = name.data();
  const char* const last = at + (name.size() - n);
  for (; at <= last; ++at) {
    if (*at != lower && *at != upper) continue;
    std::size_t i = 1;
    while (i < n && fold(at[i]) == needle[i]) ++i;
    if (i == n) return true;
  }
  return false;
}

bool ends_folded(std::string_view name, std::string_view tail) noexcept {
  if (tail.size() > name.size()) return false;
  const std::size_t from = name.size() - tail.size();
  for (std::size_t i = 0; i < tail.size(); ++i)
    if (fold(name[from + i]) != tail[i]) return false;
  return true;
}

bool begins_folded(std::string_view name, std::string_view head) noexcept {
  if (head.size() > name.size()) return false;
  for (std::size_t i = 0; i < head.size(); ++i)
    if (fold(name[i]) != head[i]) return false;
  return true;
}

}  // namespace

void read_name(FilterState& state) {
  state.glob = is_glob(state.spec.name);
  state.folded = folded(state.spec.name);
  if (!state.glob) return;
  // The shape of a folded glob: stars only at its ends around a part with no
  // other glob character.
  std::string_view p = state.folded;
  const bool lead = !p.empty() && p.front() == '*';
  while (!p.empty() && p.front() == '*') p.remove_prefix(1);
  const bool trail = !p.empty() && p.back() == '*';
  while (!p.empty() && p.back() == '*') p.remove_suffix(1);
  if (p.find_first_of("*?[\\") != std::string_view::npos) return;
  state.literal.assign(p);
  using Shape = FilterState::Shape;
  if (p.empty()) state.shape = Shape::everything;
  else if (lead && trail) state.shape = Shape::inside;
  else if (lead) state.shape = Shape::ending;
  else if (trail) state.shape = Shape::beginning;
}

bool glob_matches(const std::string& folded_pattern, std::string_view name) {
  // The scan's exclusions and the filter share one glob matcher; the filter's ignores ASCII case,
  // so both sides go in lower case. Names in the tree are not terminated; the matcher wants them so.
  thread_local std::string subject;
  subject.assign(name);
  for (char& c : subject) c = fold(c);
  return glob_match(folded_pattern.c_str(), subject.c_str(), false);
}

bool is_glob(std::string_view pattern) noexcept { return pattern.find_first_of("*?[") != std::string_view::npos; }

bool glob_well_formed(std::string_view p) noexcept {
  for (std::size_t i = 0; i < p.size(); ++i) {
    if (p[i] == '\\') {
      ++i;
    } else if (p[i] == '[') {
      const std::size_t end = glob_class_end(p, i);
      if (end == std::string_view::npos) return false;
      i = end - 1;
    }
  }
  return true;
}

std::optional<FilterError> check_filter(const FilterSpec& spec) {
  if (!is_valid_utf8(spec.name)) return FilterError::name_not_utf8;
  if (spec.name.size() > kMaxFilterPattern || spec.name.find('\0') != std::string::npos) return FilterError::bad_pattern;
  if (is_glob(spec.name) && !glob_well_formed(spec.name)) return FilterError::bad_pattern;
  if (spec.modified_before && spec.modified_after && *spec.modified_before <= *spec.modified_after)
    return FilterError::empty_range;
  return std::nullopt;
}

bool name_matches(const FilterState& state, std::string_view name) {
  if (state.spec.name.empty()) return true;
  if (!state.glob) return contains_folded(name, state.folded);
  using Shape = FilterState::Shape;
  switch (state.shape) {
    case Shape::everything: return true;
    case Shape::ending: return ends_folded(name, state.literal);
    case Shape::beginning: return begins_folded(name, state.literal);
    case Shape::inside: return contains_folded(name, state.literal);
    case Shape::any_glob: break;
  }
  return glob_matches(state.folded, name);
}

}  // namespace tallyroot
