/*
 * Compiles exclusion globs and tests a scan's entries against them. Exclusions::make checks each
 * pattern with pattern_error, then files it: one without '/' is tested against an entry's name,
 * one with '/' against its path below the scanned folder. excludes tries the name patterns first,
 * then the path globs, and stops at the first match. The check, the slash count and the portable
 * matcher share glob_class_end, so they agree on where a class ends.
 */
#include "exclusions.hpp"


namespace tallyroot {

std::size_t glob_class_end(std::string_view p, std::size_t open) noexcept {
  std::size_t i = open + 1;
  if (i < p.size() && (p[i] == '!' || p[i] == '^')) ++i;
  // A ']' here is a member: in "[]a]" the class ends at the second ']', and the result is 4.
  if (i < p.size() && p[i] == ']') ++i;
  for (; i < p.size(); ++i) {
    if (p[i] == ']') return i + 1;
  }
  return std::string_view::npos;
}

namespace {

// Whether `c` is a member of the bracket expression p[open, end).
bool class_has(std::string_view p, std::size_t open, std::size_t end, unsigned char c) {
  // `end` must come from glob_class_end and not be npos, so that p[end - 1] is the closing ']'.
  std::size_t i = open + 1;
  bool negate = false;
  if (p[i] == '!' || p[i] == '^') {
    negate = true;
    ++i;
  }
  bool found = false;
  bool first = true;
  for (; i < end - 1; first = false) {
    if (p[i] == ']' && !first) break;
    const auto lo = static_cast<unsigned char>(p[i]);
    // A range needs its upper bound before the closing ']'. In "[a-]" there is none, so 'a' and
    // '-' count as two plain members.
    if (i + 2 < end - 1 && p[i + 1] == '-' && p[i + 2] != ']') {
      const auto hi = static_cast<unsigned char>(p[i + 2]);
      if (lo <= c && c <= hi) found = true;
      i += 3;
    } else {
      if (lo == c) found = true;
      ++i;
    }
  }
  return found != negate;
}

// The '/'s a path glob holds outside its classes, quoted ones included.
std::size_t glob_slashes(std::string_view p) {
  std::size_t slashes = 0;
  for (std::size_t i = 0; i < p.size(); ++i) {
    // A quoted character is stepped over as a pair, so "\[" opens no class here.
    if (p[i] == '\\' && i + 1 < p.size()) {
      ++i;
      slashes += p[i] == '/';
    } else if (p[i] == '[') {
      const std::size_t end = glob_class_end(p, i);
      if (end != std::string_view::npos) i = end - 1;
    } else {
      slashes += p[i] == '/';
    }
  }
  return slashes;
}

}  // namespace

std::string pattern_error(std::string_view pattern) {
  if (pattern.empty()) return "empty exclude pattern";
  if (pattern.find('\0') != std::string_view::npos) return "an exclude pattern holds a zero byte";
  std::string shown = "\"";
  // Caps the quoted pattern at 200 bytes, to keep the message short.
  shown.append(pattern.substr(0, 200));
  shown.append(pattern.size() > 200 ? "...\"" : "\"");
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == '\\') {
      if (i + 1 == pattern.size()) return "exclude pattern " + shown + " ends in '\\'";
      ++i;
    } else if (pattern[i] == '[') {
      const std::size_t end = glob_class_end(pattern, i);
      if (end == std::string_view::npos) return "unclosed '[' in exclude pattern " + shown;
      i = end - 1;
    }
  }
  return {};
}

std::optional<Exclusions> Exclusions::make(ExclusionRules rules, std::string& error) {
  Exclusions out;
  for (const std::string& p : rules.patterns) {
    error = pattern_error(p);
    if (!error.empty()) return std::nullopt;
    if (p.find('/') == std::string::npos) {
      constexpr std::string_view kSpecial = "*?[\\";
      if (p.find_first_of(kSpecial) == std::string::npos) {
        out.name_patterns_.push_back({NamePattern::Shape::plain, p});
      } else if (p.size() > 1 && p[0] == '*' && p.find_first_of(kSpecial, 1) == std::string::npos) {
        // A lone "*" has no ending to compare and goes to the glob branch.
        out.name_patterns_.push_back({NamePattern::Shape::ending, p.substr(1)});
      } else {
        out.name_patterns_.push_back({NamePattern::Shape::glob, p});
      }
    } else {
      // Anchored at the scanned folder either way.
      const std::size_t start = p.find_first_not_of('/');
      out.path_patterns_.push_back(start == std::string::npos ? std::string() : p.substr(start));
      // Counted after the leading '/'s are gone, so "/a/b" and "a/b" both have depth 1, as
      // path_depth expects.
      out.path_depths_.push_back(glob_slashes(out.path_patterns_.back()));
    }
  }
  // Moved only now, since the loop reads the patterns from `rules`.
  out.rules_ = std::move(rules);
  return out;
}

bool Exclusions::excludes(std::string_view name, std::string_view relative) const {
  // fnmatch needs NUL-terminated texts; the listing's names are not.
  thread_local std::string text;
  // The name is copied at most once a call, and only when a glob shape is reached; plain and
  // ending shapes compare the view directly.
  bool copied = false;
  for (const NamePattern& p : name_patterns_) {
    switch (p.shape) {
      case NamePattern::Shape::plain:
        if (name == p.text) return true;
        break;
      case NamePattern::Shape::ending:
        if (name.ends_with(p.text)) return true;
        break;
      case NamePattern::Shape::glob:
        if (!copied) {
          text.assign(name);
          copied = true;
        }
        if (glob_match(p.text.c_str(), text.c_str(), false)) return true;
        break;
    }
  }
  if (!path_patterns_.empty()) {
    text.assign(relative);
    for (const std::string& p : path_patterns_) {
      if (glob_match(p.c_str(), text.c_str(), true)) return true;
    }
  }
  return false;
}

bool portable_glob_match(std::string_view p, std::string_view t, bool pathname) {
  // Iterative with one backtrack point for the last '*', which is enough for
  // globs: a later '*' can take over whatever an earlier one would.
  std::size_t pi = 0, ti = 0;
  // The pattern position after the last '*', and where in the text that '*' stops matching. For
  // "*ab" on "aab", 'b' fails at the second 'a', so the '*' takes one character and "ab" is
  // matched from position 1.
  std::size_t star_p = std::string_view::npos, star_t = 0;
  while (ti < t.size()) {
    bool step = false;
    if (pi < p.size()) {
      const char c = p[pi];
      if (c == '*') {
        while (pi < p.size() && p[pi] == '*') ++pi;
        star_p = pi;
        star_t = ti;
        continue;
      }
      if (c == '?') {
        step = !(pathname && t[ti] == '/');
        if (step) ++pi;
      } else if (c == '[') {
        const std::size_t end = glob_class_end(p, pi);
        if (end == std::string_view::npos) {
          // An unclosed '[' stands for itself.
          step = t[ti] == '[';
          if (step) ++pi;
        } else {
          step = !(pathname && t[ti] == '/') && class_has(p, pi, end, static_cast<unsigned char>(t[ti]));
          if (step) pi = end;
        }
      } else if (c == '\\' && pi + 1 < p.size()) {
        step = p[pi + 1] == t[ti];
        if (step) pi += 2;
      } else {
        step = c == t[ti];
        if (step) ++pi;
      }
    }
    if (step) {
      ++ti;
      continue;
    }
    // Let the last '*' take one more character, unless that would be a '/'
    // that a path glob's '*' may not cross.
    if (star_p == std::string_view::npos || (pathname && t[star_t] == '/')) return false;
    // The rest of the pattern is matched afresh from the new position.
    ++star_t;
    ti = star_t;
    pi = star_p;
  }
  while (pi < p.size() && p[pi] == '*') ++pi;
  // The text is used up, so anything but '*' left in the pattern means no match.
  return pi == p.size();
}

void split_patterns(std::string_view text, std::vector<std::string>& out) {
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // Tested after the '\r' is dropped, so a line holding only "\r" counts as blank. A '#' after a
    // space does not start a comment.
    if (line.find_first_not_of(" \t") == std::string_view::npos || line.front() == '#') continue;
    out.emplace_back(line);
  }
}

}  // namespace tallyroot
