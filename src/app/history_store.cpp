#include "history_store.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "platform/durable_file.hpp"
#include "utf8.hpp"

namespace tallyroot {
namespace {

constexpr std::string_view kExtension = ".snap";
constexpr std::size_t kKeyLength = 16;
constexpr std::size_t kMaxFolderName = 200;
constexpr std::size_t kMaxSnapshotFile = 64u << 20;
constexpr std::string_view kDisk = "disk-";
constexpr std::string_view kApparent = "apparent-";
constexpr std::string_view kTemporary = ".tmp-";

std::uint64_t fnv1a(std::string_view bytes) {
  std::uint64_t h = 0xcbf29ce484222325ull;
  for (unsigned char b : bytes) {
    h ^= b;
    h *= 0x100000001b3ull;
  }
  return h;
}

bool is_snapshot_file(std::string_view name) {
  return name.size() == kKeyLength + kExtension.size() && name.ends_with(kExtension) &&
         is_snapshot_key(name.substr(0, kKeyLength));
}

bool is_our_folder(std::string_view name) { return name.starts_with(kDisk) || name.starts_with(kApparent); }

// Snapshot file names of a folder, oldest first.
std::vector<std::string> snapshot_files(const std::string& folder) {
  std::vector<std::string> out = files::folder_names(folder);
  std::erase_if(out, [](const std::string& n) { return !is_snapshot_file(n); });
  std::sort(out.begin(), out.end());
  return out;
}

std::string key_text(std::uint64_t value) {
  std::string digits = std::to_string(value);
  if (digits.size() < kKeyLength) digits.insert(0, kKeyLength - digits.size(), '0');
  return digits;
}

}  // namespace

bool is_snapshot_key(std::string_view key) {
  return key.size() == kKeyLength && std::all_of(key.begin(), key.end(), [](char c) { return c >= '0' && c <= '9'; });
}

HistoryStore::HistoryStore(std::string data_folder) : history_(std::move(data_folder) + "/history") {}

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
    name.resize(kMaxFolderName - 17);
    name += '~';
    for (int shift = 60; shift >= 0; shift -= 4) name += kHex[(hash >> shift) & 15];
  }
  return name;
}

std::string HistoryStore::root_folder(std::string_view root, bool apparent) const {
  return history_ + "/" + folder_name(root, apparent);
}

void HistoryStore::report(const std::string& path, const std::string& error) const {
  {
    std::lock_guard lock(reported_mutex_);
    if (!reported_.insert(path + '\n' + error).second) return;
  }
  std::fprintf(stderr, "tallyroot: ignoring the snapshot %s: %s\n", to_utf8_lossy(path).c_str(),
               to_utf8_lossy(error).c_str());
}

std::vector<StoredSnapshot> HistoryStore::list(std::string_view root, bool apparent) const {
  std::vector<StoredSnapshot> out;
  const std::string folder = root_folder(root, apparent);
  std::vector<std::string> names = snapshot_files(folder);
  for (auto it = names.rbegin(); it != names.rend(); ++it) {
    const std::string path = folder + "/" + *it;
    std::string bytes;
    if (auto error = files::read_small_file(path, kMaxSnapshotFile, bytes)) {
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
    out.push_back({it->substr(0, kKeyLength), std::move(read.snapshot->header)});
  }
  return out;
}

HistoryStore::Saved HistoryStore::save(const SnapshotHeader& header, const SnapshotBody& body) const {
  Saved saved;
  const std::string folder = root_folder(header.root, header.apparent);
  if (auto error = files::make_private_folders(folder)) {
    saved.error = *error;
    return saved;
  }
  const std::string bytes = write_snapshot(header, body);
  // Keys are the saving time in milliseconds, later ones never below the
  // newest already there, so that their order is the order of the saves.
  const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
  std::uint64_t first = now < 0 ? 0 : static_cast<std::uint64_t>(now);
  std::vector<std::string> before = snapshot_files(folder);
  if (!before.empty()) first = std::max<std::uint64_t>(first, std::stoull(before.back().substr(0, kKeyLength)) + 1);
  auto written = files::write_new_file(
      folder, bytes, [first](unsigned attempt) { return key_text(first + attempt) + std::string(kExtension); });
  if (!written.name) {
    saved.error = written.error;
    return saved;
  }
  saved.key = written.name->substr(0, kKeyLength);
  std::vector<std::string> names = snapshot_files(folder);
  for (std::size_t i = 0; i + kKeptSnapshots < names.size(); ++i) files::remove_file(folder + "/" + names[i]);
  return saved;
}

LoadedSnapshot HistoryStore::load(std::string_view root, bool apparent, std::string_view key) const {
  LoadedSnapshot loaded;
  if (!is_snapshot_key(key)) return loaded;
  const std::string path = root_folder(root, apparent) + "/" + std::string(key) + std::string(kExtension);
  std::string bytes;
  if (auto error = files::read_small_file(path, kMaxSnapshotFile, bytes)) {
    if (!files::exists(path)) return loaded;
    loaded.found = true;
    loaded.error = *error;
    report(path, *error);
    return loaded;
  }
  loaded.found = true;
  SnapshotRead read = read_snapshot(bytes);
  if (!read.snapshot) {
    loaded.error = read.error;
    report(path, read.error);
    return loaded;
  }
  if (read.snapshot->header.root != root || read.snapshot->header.apparent != apparent) {
    loaded.found = false;
    return loaded;
  }
  loaded.snapshot = std::move(read.snapshot);
  return loaded;
}

std::uint64_t HistoryStore::clear() const {
  std::uint64_t removed = 0;
  for (const std::string& name : files::folder_names(history_)) {
    if (!is_our_folder(name)) continue;
    const std::string folder = history_ + "/" + name;
    for (const std::string& file : files::folder_names(folder)) {
      const bool ours = is_snapshot_file(file);
      if (!ours && !file.starts_with(kTemporary)) continue;
      if (files::remove_file(folder + "/" + file) && ours) ++removed;
    }
    files::remove_empty_folder(folder);  // only when nothing else is left in it
  }
  return removed;
}

}  // namespace tallyroot
