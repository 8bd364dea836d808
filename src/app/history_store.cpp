/*
 * Stores snapshots as files in one folder per root and measure below the history folder, each
 * named by a 16-digit key. No folder stays open between calls: check, list, save, load and clear
 * each start with open_history, and list, save and load go on through open_root, both of which
 * refuse a folder that not_private objects to. save and clear take key_mutex and then the folder
 * lock, in that order; list and load take neither, so files can vanish while they read. Both
 * compare the root and measure in the header with those asked for, because a folder name alone
 * does not settle them.
 */
#include "app/history_store.hpp"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>

#include "path_join.hpp"
#include "utf8.hpp"

namespace tallyroot {
namespace {

constexpr std::string_view kExtension = ".snap";
constexpr std::size_t kKeyLength = 16;
constexpr std::size_t kMaxFolderName = 200;
// These two prefixes also decide which folders save scans for keys and clear empties; folders made
// under another prefix would no longer be seen.
constexpr std::string_view kDisk = "disk-";
constexpr std::string_view kApparent = "apparent-";
constexpr std::string_view kTemporary = ".tmp-";
constexpr std::string_view kHistory = "history";
// A key dated further ahead of the clock than this was not handed out here
// (keys run ahead of the clock only by one per save within a millisecond):
// it is never listed, loaded, pruned or used to pick the next key.
constexpr std::uint64_t kKeyLead = 24ull * 60 * 60 * 1000;

// 64-bit FNV-1a, where the multiplication is meant to wrap. The value becomes part of folder names
// on disk, so it has to stay the same from run to run, which std::hash does not promise.
std::uint64_t fnv1a(std::string_view bytes) {
  std::uint64_t h = 0xcbf29ce484222325ull;
  for (unsigned char b : bytes) {
    h ^= b;
    h *= 0x100000001b3ull;
  }
  return h;
}

std::uint64_t now_ms() {
  const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
  // A clock set before 1970 counts as 0; the cast alone would turn it into a huge time that lets
  // any key pass.
  return now < 0 ? 0 : static_cast<std::uint64_t>(now);
}

// The key of a snapshot file's name, when it is one.
std::optional<std::uint64_t> file_key(std::string_view name) {
  if (name.size() != kKeyLength + kExtension.size() || !name.ends_with(kExtension)) return std::nullopt;
  return snapshot_key_value(name.substr(0, kKeyLength));
}

// With `now` at 1,000,000,000 the lead of 86,400,000 admits keys up to and including
// 1,086,400,000.
bool trusted(std::uint64_t key, std::uint64_t now) { return key <= now + kKeyLead; }

bool is_our_folder(std::string_view name) { return name.starts_with(kDisk) || name.starts_with(kApparent); }

struct KeyedFile {
  std::uint64_t key;
  std::string name;
};

// The snapshot files of a folder whose keys are not ahead of the clock,
// oldest first.
std::vector<KeyedFile> snapshot_files(const files::Folder& folder, std::uint64_t now) {
  std::vector<KeyedFile> out;
  for (std::string& name : folder.names()) {
    const auto key = file_key(name);
    if (key && trusted(*key, now)) out.push_back({*key, std::move(name)});
  }
  // No ties arise within a folder: the fixed width gives each key value exactly one file name.
  std::sort(out.begin(), out.end(), [](const KeyedFile& a, const KeyedFile& b) { return a.key < b.key; });
  return out;
}

// Whether the file begins with a header of our snapshots: only such files
// are ever removed.
bool holds_snapshot(const files::Folder& folder, const std::string& name) {
  std::string start;
  // A file whose start cannot be read counts as foreign, so it is left on the disk.
  if (folder.read_start(name, kMaxSnapshotHeader, start)) return false;
  return starts_as_snapshot(start);
}

// Pads with zeros to the fixed width that file_key demands: 1700000000000 has 13 digits and
// becomes 0001700000000000. Equal width also makes the order of the names the order of the
// numbers.
std::string key_text(std::uint64_t value) {
  std::string digits = std::to_string(value);
  if (digits.size() < kKeyLength) digits.insert(0, kKeyLength - digits.size(), '0');
  return digits;
}

// Stores of one process that share a folder choose keys one at a time even
// where the folder lock is not to be had.
std::mutex& key_mutex() {
  static std::mutex m;
  return m;
}

}  // namespace

bool is_snapshot_key(std::string_view key) { return snapshot_key_value(key).has_value(); }

std::optional<std::uint64_t> snapshot_key_value(std::string_view key) {
  // A key that passes is sixteen digits and nothing else, so load can put one received from a
  // caller into a file name without it bringing in a separator or dots.
  if (key.size() != kKeyLength) return std::nullopt;
  if (!std::all_of(key.begin(), key.end(), [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
  std::uint64_t value = 0;  // 16 digits always fit
  std::from_chars(key.data(), key.data() + key.size(), value);
  return value;
}

HistoryStore::HistoryStore(std::string data_folder)
    : data_(std::move(data_folder)), history_(joined_path(data_, kHistory)) {}

files::OpenedFolder HistoryStore::open_history(bool create) const {
  files::OpenedFolder data = files::Folder::open(data_, create);
  if (!data.error.empty()) {
    data.error = data_ + " " + data.error;
    return data;
  }
  // The data folder is examined before its child, since whoever can change it could swap the
  // history folder inside. The child is then opened through the folder just examined, not by its
  // path again.
  if (auto why = data.folder.not_private()) return files::OpenedFolder{files::Folder(), data_ + " " + *why, false};
  files::OpenedFolder history = data.folder.child(std::string(kHistory), create);
  if (!history.error.empty()) {
    history.error = history_ + " " + history.error;
    return history;
  }
  if (auto why = history.folder.not_private()) {
    return files::OpenedFolder{files::Folder(), history_ + " " + *why, false};
  }
  return history;
}

files::OpenedFolder HistoryStore::open_root(const files::Folder& history, std::string_view root, bool apparent,
                                            bool create) const {
  files::OpenedFolder folder = history.child(folder_name(root, apparent), create);
  if (!folder.error.empty()) return folder;
  // The error carries no path here, unlike those of open_history: save puts the path in front, and
  // list hands it to report separately.
  if (auto why = folder.folder.not_private()) return files::OpenedFolder{files::Folder(), *why, false};
  return folder;
}

std::optional<std::string> HistoryStore::check() const {
  files::OpenedFolder history = open_history(false);
  // A folder that does not exist yet is no objection, because save creates it. One that is not
  // private comes back with `missing` false and so is reported.
  if (history.error.empty() || history.missing) return std::nullopt;
  return history.error;
}
// Turns a root into one folder name by writing every byte outside letters, digits, dot, underscore
// and hyphen as % and two hex digits. The root "/home/a b" measured on disk becomes
// "disk-%2Fhome%2Fa%20b". The percent sign is itself escaped, so different roots give different
// texts as long as nothing is cut.
std::string HistoryStore::folder_name(std::string_view root, bool apparent) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string name(apparent ? kApparent : kDisk);
  for (unsigned char c : root) {
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
                       c == '_' || c == '-';
    if (plain) {
      name += static_cast<char>(c);
    } else {
      name += '%';
      name += kHex[c >> 4];
      name += kHex[c & 15];
    }
  }
#ifdef _WIN32
  // Windows drops a name's trailing dots.
  if (name.back() == '.') name.replace(name.size() - 1, 1, "%2E");
#endif
  if (name.size() > kMaxFolderName) {
    const std::uint64_t hash = fnv1a(root);
    // 183 bytes are kept, then a tilde and 16 hex digits of the hash make 200. A tilde in a root
    // is escaped, so a cut name never equals an uncut one. The cut may split an escape, which does
    // no harm: names are never turned back into roots.
    name.resize(kMaxFolderName - 17);
    name += '~';
    for (int shift = 60; shift >= 0; shift -= 4) name += kHex[(hash >> shift) & 15];
  }
  return name;
}

std::string HistoryStore::root_folder(std::string_view root, bool apparent) const {
  return joined_path(history_, folder_name(root, apparent));
}

void HistoryStore::report(const std::string& path, const std::string& error) const {
  {
    std::lock_guard lock(reported_mutex_);
    // The pair of path and error is the key, so repeated listings print a problem once, while a
    // new error for the same file is still printed.
    if (!reported_.insert(path + '\n' + error).second) return;
  }
  std::fprintf(stderr, "tallyroot: ignoring the snapshot %s: %s\n", to_utf8_lossy(path).c_str(),
               to_utf8_lossy(error).c_str());
}

std::vector<StoredSnapshot> HistoryStore::list(std::string_view root, bool apparent) const {
  std::vector<StoredSnapshot> out;
  files::OpenedFolder history = open_history(false);
  if (!history.error.empty()) return out;
  files::OpenedFolder opened = open_root(history.folder, root, apparent, false);
  const std::string folder = root_folder(root, apparent);
  if (!opened.error.empty()) {
    if (!opened.missing) report(folder, opened.error);
    return out;
  }
  // One reading of the clock serves both passes, so a key is judged alike in each. snapshot_files
  // drops keys too far ahead silently, hence the separate pass that reports them.
  const std::uint64_t now = now_ms();
  for (const std::string& name : opened.folder.names()) {
    const auto key = file_key(name);
    if (key && !trusted(*key, now)) report(joined_path(folder, name), "named for a time to come");
  }
  std::vector<KeyedFile> names = snapshot_files(opened.folder, now);
  // Walked backwards, since snapshot_files sorts oldest first and the newest is to come first in
  // the result.
  for (auto it = names.rbegin(); it != names.rend(); ++it) {
    const std::string path = joined_path(folder, it->name);
    std::string bytes;
    if (auto error = opened.folder.read_file(it->name, kMaxSnapshotFile, bytes)) {
      report(path, *error);
      continue;
    }
    SnapshotRead read = read_snapshot_header(bytes);
    if (!read.snapshot) {
      report(path, read.error);
      continue;
    }
    // A long path shares its folder with any other whose cut name and hash agree.
    if (read.snapshot->header.root != root || read.snapshot->header.apparent != apparent) continue;
    out.push_back({it->name.substr(0, kKeyLength), std::move(read.snapshot->header)});
  }
  return out;
}

HistoryStore::Saved HistoryStore::save(const SnapshotHeader& header, const SnapshotBody& body) const {
  Saved saved;
  files::OpenedFolder history = open_history(true);
  if (!history.error.empty()) {
    saved.error = history.error;
    return saved;
  }
  files::OpenedFolder folder = open_root(history.folder, header.root, header.apparent, true);
  if (!folder.error.empty()) {
    saved.error = root_folder(header.root, header.apparent) + " " + folder.error;
    return saved;
  }
  // Encoded before the locks are taken, so that other savers do not wait for it.
  const std::string bytes = write_snapshot(header, body);

  // Keys are the saving time in milliseconds, later ones above every key of
  // the store already there, so that no two snapshots share one and their
  // order is the order of the saves. The lock keeps other savers, in this
  // process or another, from choosing a key or pruning meanwhile.
  std::lock_guard in_process(key_mutex());
  const files::Folder::Lock lock = history.folder.lock();
  const std::uint64_t now = now_ms();
  // The folders of all roots are searched, not just this one. With the clock at 5000 and the
  // newest key anywhere at 5002, the first key tried is 5003.
  std::uint64_t first = now;
  for (const std::string& name : history.folder.names()) {
    if (!is_our_folder(name)) continue;
    files::OpenedFolder other = history.folder.child(name, false);
    if (!other.error.empty()) continue;
    const std::vector<KeyedFile> keys = snapshot_files(other.folder, now);
    if (!keys.empty()) first = std::max(first, keys.back().key + 1);
  }
  auto written = folder.folder.write_new_file(
      bytes, [first](unsigned attempt) { return key_text(first + attempt) + std::string(kExtension); });
  if (!written.name) {
    saved.error = written.error;
    return saved;
  }
  // Read back from the name actually written, which may come from a later attempt than the first
  // and so differ from `first`.
  saved.key = written.name->substr(0, kKeyLength);
  std::vector<KeyedFile> kept = snapshot_files(folder.folder, now_ms());
  // Foreign files are taken out before counting, so they neither use up a place among the kept
  // snapshots nor get removed.
  std::erase_if(kept, [&](const KeyedFile& f) { return !holds_snapshot(folder.folder, f.name); });
  // Adding on the left avoids subtracting from an unsigned size, which would wrap while few files
  // exist. Were the limit 10, twelve files would lose indexes 0 and 1, the oldest two.
  for (std::size_t i = 0; i + kKeptSnapshots < kept.size(); ++i) folder.folder.remove_file(kept[i].name);
  return saved;
}

LoadedSnapshot HistoryStore::load(std::string_view root, bool apparent, std::string_view key) const {
  LoadedSnapshot loaded;
  const auto value = snapshot_key_value(key);
  if (!value || !trusted(*value, now_ms())) return loaded;
  files::OpenedFolder history = open_history(false);
  if (!history.error.empty()) return loaded;
  files::OpenedFolder folder = open_root(history.folder, root, apparent, false);
  if (!folder.error.empty()) return loaded;
  const std::string name = std::string(key) + std::string(kExtension);
  const std::string path = joined_path(root_folder(root, apparent), name);
  std::string bytes;
  if (auto error = folder.folder.read_file(name, kMaxSnapshotFile, bytes)) {
    // No lock is held here, so a save or clear may have removed the file meanwhile; that counts as
    // not found, not as a damaged snapshot.
    if (!folder.folder.exists(name)) return loaded;
    loaded.found = true;
    loaded.error = *error;
    report(path, *error);
    return loaded;
  }
  loaded.found = true;
  SnapshotRead read = read_snapshot(bytes);
  bytes = {};
  if (!read.snapshot) {
    loaded.error = read.error;
    report(path, read.error);
    return loaded;
  }
  if (read.snapshot->header.root != root || read.snapshot->header.apparent != apparent) {
    // The file is readable but belongs to another root or measure, so for this caller the key does
    // not exist.
    loaded.found = false;
    return loaded;
  }
  loaded.snapshot = std::move(read.snapshot);
  return loaded;
}

std::uint64_t HistoryStore::clear() const {
  std::uint64_t removed = 0;
  files::OpenedFolder history = open_history(false);
  if (!history.error.empty()) return removed;
  std::lock_guard in_process(key_mutex());
  const files::Folder::Lock lock = history.folder.lock();
  for (const std::string& name : history.folder.names()) {
    if (!is_our_folder(name)) continue;
    files::OpenedFolder folder = history.folder.child(name, false);
    // A folder that cannot be opened or is not private is passed over with all its files.
    if (!folder.error.empty() || folder.folder.not_private()) continue;
    for (const std::string& file : folder.folder.names()) {
      // The clock plays no part here, so snapshots dated far ahead, which pruning leaves alone,
      // are removed too. Temporary files must also begin with a snapshot header to go, and they
      // are not counted.
      const bool snapshot = file_key(file).has_value();
      if (!snapshot && !file.starts_with(kTemporary)) continue;
      if (!holds_snapshot(folder.folder, file)) continue;
      if (folder.folder.remove_file(file) && snapshot) ++removed;
    }
    history.folder.remove_empty_folder(name);  // only when nothing else is left in it
  }
  return removed;
}

}  // namespace tallyroot
