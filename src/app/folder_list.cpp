/*
 * Lists the folders, and on request the files, of one directory whose path may come in its shown
 * form. Such text has U+FFFD where raw bytes were not valid UTF-8, so resolve_shown_path first
 * finds the real names by comparing the lossy forms of the entries on disk. The directory is then
 * read, and each list is sorted and cut to the cap. A failure gives an outcome with an error text
 * and no listing.
 */
#include "app/folder_list.hpp"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "app/native_path.hpp"
#include "utf8.hpp"
#include "app/wire_errors.hpp"

namespace tallyroot {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD in UTF-8

// Looks at the entry itself and not at a link's target, so a dangling link counts as existing.
bool exists_as_is(const std::string& path) {
  std::error_code ec;
  return fs::symlink_status(to_fs_path(path), ec).type() != fs::file_type::not_found && !ec;
}

// The one entry of `folder` whose UTF-8 form is `shown`, if exactly one is.
std::optional<std::string> match_shown(const std::string& folder, std::string_view shown) {
  std::error_code ec;
  std::optional<std::string> found;
  for (fs::directory_iterator it(to_fs_path(folder.empty() ? "." : folder), ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = from_fs_path(it->path().filename());
    if (to_utf8_lossy(name) != shown) continue;
    if (found) return std::nullopt;  // two names look the same: neither is meant for sure
    found = std::move(name);
  }
  return found;
}

template <typename Entry>
bool before(const Entry& a, const Entry& b) {
  // Only ASCII letters are folded, whatever the locale: "b" comes before "C". Names equal but for
  // case fall back to byte order, "A" before "a", which keeps the order strict as std::sort
  // requires.
  const auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; };
  const auto less = [&](char x, char y) { return lower(static_cast<unsigned char>(x)) < lower(static_cast<unsigned char>(y)); };
  if (std::lexicographical_compare(a.name.begin(), a.name.end(), b.name.begin(), b.name.end(), less)) return true;
  if (std::lexicographical_compare(b.name.begin(), b.name.end(), a.name.begin(), a.name.end(), less)) return false;
  return a.name < b.name;
}

std::string error_text(const std::error_code& ec) {
  if (ec == std::errc::no_such_file_or_directory || ec == std::errc::not_a_directory) return std::string(kNotFound);
  if (ec == std::errc::permission_denied || ec == std::errc::operation_not_permitted) return std::string(kNoAccess);
  return to_utf8_lossy(ec.message());
}

template <typename Entry>
bool sort_and_cap(std::vector<Entry>& entries, std::size_t cap) {
  // Sorting comes before the cut, so the first names in order survive: c, a, b with a cap of 2
  // leaves a, b and answers true.
  std::sort(entries.begin(), entries.end(), before<Entry>);
  if (entries.size() <= cap) return false;
  entries.resize(cap);
  return true;
}

}  // namespace

std::string resolve_shown_path(const std::string& path) {
  // A real name may itself contain U+FFFD, so a path that exists as written is taken literally.
  if (path.empty() || path.find(kReplacement) == std::string::npos || exists_as_is(path)) return path;
  std::string resolved = path.front() == '/' ? "/" : "";
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find_first_of(kPathSeparators, start);
    if (end == std::string::npos) end = path.size();
    const char separator = end < path.size() ? path[end] : '/';
    std::string_view piece(path.data() + start, end - start);
    start = end + 1;
    if (piece.empty()) continue;
    std::string next = resolved + std::string(piece);
    // Each piece is tried as written first. A missing piece without the mark is kept as it is,
    // since there is nothing to match it by.
    if (!exists_as_is(next) && piece.find(kReplacement) != std::string_view::npos) {
      auto raw = match_shown(resolved.empty() ? "." : resolved, piece);
      if (!raw) return path;
      next = resolved + *raw;
    }
    resolved = std::move(next) + separator;
  }
  // Drops the separator added after the last piece, but leaves a lone "/" whole. Empty pieces were
  // skipped, so "/a//b/" comes out as "/a/b".
  if (resolved.size() > 1) resolved.pop_back();
  return resolved;
}

FolderListOutcome list_subfolders(const std::string& shown_path, std::size_t cap, bool with_files) {
  // A path with a zero byte cannot name a folder; the system would see only
  // the part before it.
  if (shown_path.empty() || shown_path.find('\0') != std::string::npos) return {std::nullopt, std::string(kNotFound)};
  std::string path = resolve_shown_path(shown_path);
  std::error_code ec;
  fs::directory_iterator it(to_fs_path(path), ec);
  if (ec) return {std::nullopt, error_text(ec)};

  FolderListing listing;
  listing.path = path;
  if (with_files) listing.files.emplace();
  for (fs::directory_iterator end; it != end; it.increment(ec)) {
    // Kept apart from `ec`, so an entry that cannot be examined is passed over without ending the
    // loop or failing the listing.
    std::error_code entry_ec;
    const bool link = it->is_symlink(entry_ec);
    // Both follow links; a dangling one is neither.
    if (it->is_directory(entry_ec)) {
      listing.folders.push_back({from_fs_path(it->path().filename()), link});
    } else if (with_files && it->is_regular_file(entry_ec)) {
      listing.files->push_back({from_fs_path(it->path().filename())});
    }
  }
  if (ec) return {std::nullopt, error_text(ec)};  // reading stopped part-way
  listing.more = sort_and_cap(listing.folders, cap);
  if (listing.files && sort_and_cap(*listing.files, cap)) listing.more = true;
  return {std::move(listing), {}};
}

}  // namespace tallyroot
