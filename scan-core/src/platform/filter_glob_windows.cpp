// MinGW has no fnmatch, and PathMatchSpecW splits patterns at ';' and
// treats '[' literally; this matcher takes the same globs as fnmatch does
// with FNM_CASEFOLD: *, ?, [set], [!set] or [^set] with ranges, and a
// backslash escaping the character after it. Case is ignored for ASCII.

#include <string>
#include <string_view>

#include "filter.hpp"

namespace tallyroot {
namespace {

char fold(char c) noexcept { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Matches one set at p[i] (the '[') against c; sets `next` past its ']'.
bool set_matches(std::string_view p, std::size_t i, char c, std::size_t& next) {
  std::size_t j = i + 1;
  bool negate = false;
  if (j < p.size() && (p[j] == '!' || p[j] == '^')) {
    negate = true;
    ++j;
  }
  bool hit = false;
  bool first = true;
  const char fc = fold(c);
  while (j < p.size() && (first || p[j] != ']')) {
    first = false;
    char lo = p[j];
    if (lo == '\\' && j + 1 < p.size()) lo = p[++j];
    char hi = lo;
    if (j + 2 < p.size() && p[j + 1] == '-' && p[j + 2] != ']') {
      hi = p[j + 2];
      j += 2;
    }
    const auto u = static_cast<unsigned char>(fc);
    if ((u >= static_cast<unsigned char>(fold(lo)) && u <= static_cast<unsigned char>(fold(hi))) ||
        (static_cast<unsigned char>(c) >= static_cast<unsigned char>(lo) &&
         static_cast<unsigned char>(c) <= static_cast<unsigned char>(hi)))
      hit = true;
    ++j;
  }
  next = j + 1;  // past the ']' (the pattern was checked to have it)
  return hit != negate;
}

}  // namespace

bool glob_matches(const std::string& pattern, std::string_view name) {
  const std::string_view p = pattern;
  std::size_t pi = 0, ni = 0;
  std::size_t star = std::string_view::npos, resume = 0;  // backtrack to the last *
  while (ni < name.size()) {
    if (pi < p.size()) {
      const char pc = p[pi];
      if (pc == '*') {
        star = ++pi;
        resume = ni;
        continue;
      }
      std::size_t next = pi + 1;
      bool ok = false;
      if (pc == '?') {
        ok = true;
      } else if (pc == '[' && glob_well_formed(p.substr(pi))) {
        ok = set_matches(p, pi, name[ni], next);
      } else {
        char lit = pc;
        if (pc == '\\' && pi + 1 < p.size()) {
          lit = p[pi + 1];
          next = pi + 2;
        }
        ok = fold(lit) == fold(name[ni]);
      }
      if (ok) {
        pi = next;
        ++ni;
        continue;
      }
    }
    if (star == std::string_view::npos) return false;
    pi = star;
    ni = ++resume;
  }
  while (pi < p.size() && p[pi] == '*') ++pi;
  return pi == p.size();
}

}  // namespace tallyroot
