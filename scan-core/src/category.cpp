#include "category.hpp"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <vector>

namespace tallyroot {
namespace {

// The extension table: every extension not listed here is other.
struct Row {
  Category category;
  std::initializer_list<const char*> extensions;
};
const Row kRows[] = {
    {Category::media, {"ts",  "3gp", "aac", "avi", "flv", "m4a", "m4v",  "mid",  "mkv",  "mov",  "mp3",  "mp4", "mpg",
                       "mts", "ogg", "vob", "wav", "wma", "wmv", "aiff", "flac", "m2ts", "mpeg", "opus", "webm"}},
    {Category::images, {"arw", "bmp", "cr2", "cr3", "dng", "gif",  "ico",  "jpg",  "jxl",  "nef",  "orf", "png",
                        "psd", "raw", "rw2", "svg", "tif", "avif", "heic", "heif", "jpeg", "tiff", "webp"}},
    {Category::documents,
     {"c",   "h",   "cs",  "go",   "js",   "md",   "py",   "rs",   "cpp",  "csv",  "doc",   "eml",    "htm",
      "key", "msg", "odp", "ods",  "odt",  "one",  "ost",  "pdf",  "ppt",  "pst",  "rtf",   "sql",    "tsx",
      "txt", "xls", "xml", "docx", "epub", "html", "java", "json", "pptx", "xlsx", "pages", "numbers"}},
    {Category::apps, {"a",   "so",  "apk", "app", "bat", "cmd",  "dll",  "exe",  "jar",   "lib",
                      "msi", "pak", "pdb", "ps1", "sys", "appx", "msix", "node", "dylib", "bundle",
                      // Linux: kernel modules, objects, compiled Python, packages.
                      "ko", "o", "pyc", "deb", "rpm", "snap", "whl", "flatpak"}},
    {Category::archives,
     {"7z", "gz", "xz", "bak", "bz2", "cab", "dmg", "esd", "img", "iso", "rar", "tar", "tgz", "vhd", "wim", "zip",
      "zst", "vhdx", "vmdk",
      // Linux: disk images of virtual machines.
      "vdi", "qcow2"}},
};

// Extensions of eight bytes, which the one-word lookup cannot hold.
struct LongRow {
  Category category;
  const char* extension;  // lower case
};
constexpr LongRow kLongRows[] = {{Category::apps, "appimage"}, {Category::archives, "squashfs"}};

}  // namespace

std::string_view category_key(Category c) noexcept {
  static constexpr std::array<std::string_view, kCategoryCount> keys{"media", "images",   "documents",
                                                                     "apps",  "archives", "other"};
  auto i = static_cast<std::size_t>(c);
  return i < keys.size() ? keys[i] : keys[5];
}

namespace {

// The table as a perfect hash: every key has a slot of its own among 2048,
// found by one multiplication. A key is the extension's bytes with its length
// in the top byte, so that no extension can alias a shorter one.
struct Table {
  static constexpr unsigned kBits = 11;
  std::uint64_t multiplier = 0;
  alignas(64) std::uint64_t keys[1u << kBits] = {};
  std::uint8_t categories[1u << kBits] = {};

  static unsigned slot_of(std::uint64_t key, std::uint64_t m) {
    return static_cast<unsigned>((key * m) >> (64 - kBits));
  }
  // The bytes packed first byte lowest, the length in the top byte.
  static std::uint64_t key_of(const char* ext) {
    std::uint64_t key = 0, len = 0;
    for (; ext[len]; ++len) key |= std::uint64_t(static_cast<std::uint8_t>(ext[len])) << (8 * len);
    return key | (len << 56);
  }

  Table() {
    std::vector<std::pair<std::uint64_t, Category>> entries;
    for (const Row& row : kRows)
      for (const char* ext : row.extensions) entries.push_back({key_of(ext), row.category});
    std::uint64_t m = 0x9E3779B97F4A7C15ull;
    for (;;) {
      bool fits = true;
      std::fill(std::begin(keys), std::end(keys), 0);
      for (auto [key, cat] : entries) {
        const unsigned at = slot_of(key, m);
        if (keys[at]) {
          fits = false;
          break;
        }
        keys[at] = key;
        categories[at] = static_cast<std::uint8_t>(cat);
      }
      if (fits) {
        multiplier = m;
        return;
      }
      m = (m * 6364136223846793005ull + 1442695040888963407ull) | 1;
    }
  }
};

const Table kTable;

constexpr std::uint64_t kOnes = 0x0101010101010101ull;
constexpr std::uint64_t kHigh = 0x8080808080808080ull;

// Lanes of `x` that hold exactly `byte`: 0x80 in each such lane, 0 elsewhere.
std::uint64_t lanes_equal(std::uint64_t x, std::uint8_t byte) {
  x ^= kOnes * byte;
  const std::uint64_t t = (x & ~kHigh) + ~kHigh;
  return ~(t | x | ~kHigh);
}

}  // namespace

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// "appimage" and "squashfs", in any letter case, after a dot that does not
// start the name.
Category long_extension(std::string_view name) noexcept {
  const std::size_t n = name.size();
  if (n < 10 || name[n - 9] != '.') return Category::other;
  for (const LongRow& row : kLongRows) {
    bool same = true;
    for (std::size_t i = 0; i < 8 && same; ++i) {
      const char c = name[n - 8 + i];
      same = (c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) == row.extension[i];
    }
    if (same) return row.category;
  }
  return Category::other;
}

// A versioned shared object: ".so." followed only by digits and dots, as in
// libc.so.6 or libfoo.so.1.2.3. Called only for a name that ends in a digit;
// the run it walks back over is bounded by the name's length.
Category versioned_library(std::string_view name) noexcept {
  std::size_t i = name.size();
  while (i > 0 && (is_digit(name[i - 1]) || name[i - 1] == '.')) --i;
  // `i` is where the run of digits and dots begins; it must open with a dot
  // that follows ".so" and a name in front of it.
  if (i < 4 || name[i] != '.' || name.substr(i - 3, 3) != ".so") return Category::other;
  return Category::apps;
}

// The names the one-word lookup leaves as other.
Category second_look(std::string_view name) noexcept {
  if (is_digit(name.back())) return versioned_library(name);
  return long_extension(name);
}

}  // namespace

Category classify_name(std::string_view name) noexcept {
  const std::size_t n = name.size();
  if (n < 2) return Category::other;
  // The last eight bytes, right-aligned in one word (the last byte on top).
  // An extension of 1 to 7 bytes and its dot always lie among them.
  const char* p = name.data();
  std::uint64_t w = 0;
  if (n >= 8) {
    std::memcpy(&w, p + n - 8, 8);
  } else if (n >= 4) {
    // Two overlapping four-byte loads; shared lanes get the same bytes twice.
    std::uint32_t head, tail;
    std::memcpy(&head, p, 4);
    std::memcpy(&tail, p + n - 4, 4);
    w = (std::uint64_t(tail) << 32) | (std::uint64_t(head) << (8 * (8 - n)));
  } else {
    for (std::size_t i = 0; i < n; ++i) w |= std::uint64_t(static_cast<std::uint8_t>(p[i])) << (8 * (8 - n + i));
  }
  const std::uint64_t dots = lanes_equal(w, '.');
  if (dots == 0) return long_extension(name);
  const unsigned lane = static_cast<unsigned>(63 - __builtin_clzll(dots)) / 8;  // the last dot
  if (lane == 7) return Category::other;                                        // nothing after it
  if (n + lane == 8) return Category::other;                                    // the name starts with it
  const unsigned len = 7 - lane;
  std::uint64_t ext = w >> (8 * (lane + 1));
  // ASCII A-Z to a-z, all lanes at once; other bytes stay as they are.
  const std::uint64_t seven = ext & ~kHigh;
  const std::uint64_t ge_a = seven + kOnes * (0x80 - 'A');
  const std::uint64_t gt_z = seven + kOnes * (0x80 - 'Z' - 1);
  const std::uint64_t upper = ge_a & ~gt_z & ~ext & kHigh;
  const std::uint64_t key = (ext | (upper >> 2)) | (std::uint64_t(len) << 56);

  const unsigned at = Table::slot_of(key, kTable.multiplier);
  if (kTable.keys[at] == key) return static_cast<Category>(kTable.categories[at]);
  return second_look(name);
}

Category classify_file(std::string_view name, bool executable) noexcept {
  const Category by_name = classify_name(name);
  if (by_name != Category::other || !executable) return by_name;
  const std::size_t n = name.size();
  // A dot with 1 to 8 bytes after it, and something before it.
  const std::size_t first = n > 9 ? n - 9 : 1;
  for (std::size_t i = first; i + 1 < n; ++i)
    if (name[i] == '.') return Category::other;
  return Category::apps;
}

}  // namespace tallyroot
