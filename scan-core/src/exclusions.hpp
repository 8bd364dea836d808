#pragma once
// Rules that leave entries out of a scan: globs on an entry's name, or on its
// path below the scanned folder when the glob holds '/', and folders tagged
// as caches (a CACHEDIR.TAG file that starts with the standard signature).
//
// Globs are those of fnmatch(3): '*', '?', '[...]' classes ('!' or '^'
// negates) and '\' quoting the next character. '**' is not special: in a
// path glob, like '*', it stays within one path component. '*' matches a
// leading dot too.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tallyroot {

struct ExclusionRules {
  std::vector<std::string> patterns;  // as given
  bool caches = false;
  bool empty() const noexcept { return patterns.empty() && !caches; }
};

// The end of the bracket expression that opens at `open` ('['), just past
// its ']', or npos when it is not closed. A ']' right after the opening (or
// after its '!' or '^') is a member, not the end.
std::size_t glob_class_end(std::string_view p, std::size_t open) noexcept;

// Why `pattern` cannot be used ("unclosed '[' in ..."), or empty when it can.
std::string pattern_error(std::string_view pattern);

class Exclusions {
 public:
  // The rules compiled, or none with `error` set to the first bad pattern's text.
  static std::optional<Exclusions> make(ExclusionRules rules, std::string& error);

  const ExclusionRules& rules() const noexcept { return rules_; }
  bool caches() const noexcept { return rules_.caches; }
  bool has_path_patterns() const noexcept { return !path_patterns_.empty(); }
  // Whether a path glob can match an entry `slashes` levels below the
  // scanned folder: '*', '?' and classes never match a '/', so a glob only
  // matches paths with as many '/'s as it has.
  bool path_depth(std::size_t slashes) const noexcept {
    for (const std::size_t d : path_depths_)
      if (d == slashes) return true;
    return false;
  }

  // Whether a pattern excludes the entry `name` whose path below the scanned
  // folder is `relative` ('/'-separated, the name last; only consulted when
  // a path glob exists).
  bool excludes(std::string_view name, std::string_view relative) const;

 private:
  // A name glob, with the two common shapes matched without fnmatch: a
  // plain name, and '*' followed by a plain ending ("*.iso").
  struct NamePattern {
    enum class Shape { plain, ending, glob } shape;
    std::string text;  // the plain part, or the whole glob
  };

  ExclusionRules rules_;
  std::vector<NamePattern> name_patterns_;
  std::vector<std::string> path_patterns_;  // without a leading '/'
  std::vector<std::size_t> path_depths_;    // the '/'s of each, outside classes
};

// fnmatch(3) where the system has it, else the portable matcher. With
// `pathname`, wildcards never match '/'. Both texts are NUL-terminated.
bool glob_match(const char* pattern, const char* text, bool pathname);
// The portable matcher: the same syntax, for systems without fnmatch.
bool portable_glob_match(std::string_view pattern, std::string_view text, bool pathname);

// Whether the folder at `path` holds a regular file CACHEDIR.TAG (not a link)
// that starts with the 43-byte signature of the Cache Directory Tagging
// standard. Opens nothing that could block.
bool is_cache_folder(const std::string& path);

// Folders whose tag would lie at a longer path are not looked at: the system
// could not open it by that path.
inline constexpr std::size_t kMaxCacheTagPath = 4096 - sizeof("/CACHEDIR.TAG");

inline constexpr std::string_view kCacheTagSignature = "Signature: 8a477f597d28d172789f06886806bc55";

// The patterns of a pattern file's text: one a line; blank lines (spaces
// and tabs only) and lines starting with '#' are skipped; a trailing '\r' is dropped.
void split_patterns(std::string_view text, std::vector<std::string>& out);
// Reads a pattern file (a regular file, opened without waiting on it) into
// `out`. False with `error` set when it cannot be read.
bool read_pattern_file(const std::string& path, std::vector<std::string>& out, std::string& error);

}  // namespace tallyroot
