#include "category.hpp"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>

namespace tallyroot {
namespace {

// Packs up to seven bytes into one word, first byte in the lowest position.
// Names never contain a zero byte, so the zero padding also encodes the length.
constexpr std::uint64_t pack(std::string_view s) {
  std::uint64_t k = 0;
  for (std::size_t i = 0; i < s.size(); ++i) k |= std::uint64_t(std::uint8_t(s[i])) << (8 * i);
  return k;
}

constexpr std::uint64_t operator""_x(const char* s, std::size_t n) { return pack({s, n}); }

constexpr Category lookup(std::uint64_t key) {
  switch (key) {
    // media
    case "ts"_x: case "3gp"_x: case "aac"_x: case "avi"_x: case "flv"_x: case "m4a"_x:
    case "m4v"_x: case "mid"_x: case "mkv"_x: case "mov"_x: case "mp3"_x: case "mp4"_x:
    case "mpg"_x: case "mts"_x: case "ogg"_x: case "vob"_x: case "wav"_x: case "wma"_x:
    case "wmv"_x: case "aiff"_x: case "flac"_x: case "m2ts"_x: case "mpeg"_x: case "opus"_x:
    case "webm"_x:
      return Category::media;
    // images
    case "arw"_x: case "bmp"_x: case "cr2"_x: case "cr3"_x: case "dng"_x: case "gif"_x:
    case "ico"_x: case "jpg"_x: case "jxl"_x: case "nef"_x: case "orf"_x: case "png"_x:
    case "psd"_x: case "raw"_x: case "rw2"_x: case "svg"_x: case "tif"_x: case "avif"_x:
    case "heic"_x: case "heif"_x: case "jpeg"_x: case "tiff"_x: case "webp"_x:
      return Category::images;
    // documents
    case "c"_x: case "h"_x: case "cs"_x: case "go"_x: case "js"_x: case "md"_x: case "py"_x:
    case "rs"_x: case "cpp"_x: case "csv"_x: case "doc"_x: case "eml"_x: case "htm"_x:
    case "key"_x: case "msg"_x: case "odp"_x: case "ods"_x: case "odt"_x: case "one"_x:
    case "ost"_x: case "pdf"_x: case "ppt"_x: case "pst"_x: case "rtf"_x: case "sql"_x:
    case "tsx"_x: case "txt"_x: case "xls"_x: case "xml"_x: case "docx"_x: case "epub"_x:
    case "html"_x: case "java"_x: case "json"_x: case "pptx"_x: case "xlsx"_x: case "pages"_x:
    case "numbers"_x:
      return Category::documents;
    // apps
    case "a"_x: case "so"_x: case "apk"_x: case "app"_x: case "bat"_x: case "cmd"_x:
    case "dll"_x: case "exe"_x: case "jar"_x: case "lib"_x: case "msi"_x: case "pak"_x:
    case "pdb"_x: case "ps1"_x: case "sys"_x: case "appx"_x: case "msix"_x: case "node"_x:
    case "dylib"_x: case "bundle"_x:
      return Category::apps;
    // archives
    case "7z"_x: case "gz"_x: case "xz"_x: case "bak"_x: case "bz2"_x: case "cab"_x:
    case "dmg"_x: case "esd"_x: case "img"_x: case "iso"_x: case "rar"_x: case "tar"_x:
    case "tgz"_x: case "vhd"_x: case "wim"_x: case "zip"_x: case "zst"_x: case "vhdx"_x:
    case "vmdk"_x:
      return Category::archives;
    default:
      return Category::other;
  }
}


// The table's rows, also used to fill the hash table below.
constexpr const char* kMediaKeys[] = {"ts", "3gp", "aac", "avi", "flv", "m4a", "m4v", "mid", "mkv", "mov", "mp3",
                                      "mp4", "mpg", "mts", "ogg", "vob", "wav", "wma", "wmv", "aiff", "flac",
                                      "m2ts", "mpeg", "opus", "webm", nullptr};
constexpr const char* kImageKeys[] = {"arw", "bmp", "cr2", "cr3", "dng", "gif", "ico", "jpg", "jxl", "nef", "orf", "png",
                                      "psd", "raw", "rw2", "svg", "tif", "avif", "heic", "heif", "jpeg", "tiff",
                                      "webp", nullptr};
constexpr const char* kDocumentKeys[] = {"c", "h", "cs", "go", "js", "md", "py", "rs", "cpp", "csv", "doc", "eml",
                                         "htm", "key", "msg", "odp", "ods", "odt", "one", "ost", "pdf", "ppt",
                                         "pst", "rtf", "sql", "tsx", "txt", "xls", "xml", "docx", "epub", "html",
                                         "java", "json", "pptx", "xlsx", "pages", "numbers", nullptr};
constexpr const char* kAppKeys[] = {"a", "so", "apk", "app", "bat", "cmd", "dll", "exe", "jar", "lib", "msi",
                                    "pak", "pdb", "ps1", "sys", "appx", "msix", "node", "dylib", "bundle", nullptr};
constexpr const char* kArchiveKeys[] = {"7z", "gz", "xz", "bak", "bz2", "cab", "dmg", "esd", "img", "iso", "rar",
                                        "tar", "tgz", "vhd", "wim", "zip", "zst", "vhdx", "vmdk", nullptr};

constexpr std::uint64_t pack(const char* s) {
  std::uint64_t k = 0;
  for (std::size_t i = 0; s[i]; ++i) k |= std::uint64_t(std::uint8_t(s[i])) << (8 * i);
  return k;
}
}  // namespace

std::string_view category_key(Category c) noexcept {
  static constexpr std::array<std::string_view, kCategoryCount> keys{
      "media", "images", "documents", "apps", "archives", "other"};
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
  static std::uint64_t key_of(const char* ext) {
    std::uint64_t len = 0;
    while (ext[len]) ++len;
    return pack(ext) | (len << 56);
  }

  Table() {
    std::vector<std::pair<std::uint64_t, Category>> entries;
    // The category of each key comes from lookup(), so the two cannot disagree.
    for (const auto* list : {kMediaKeys, kImageKeys, kDocumentKeys, kAppKeys, kArchiveKeys})
      for (const char* const* k = list; *k; ++k) entries.push_back({key_of(*k), lookup(pack(*k))});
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

}  // namespace

// Lanes of `x` that hold exactly `byte`: 0x80 in each such lane, 0 elsewhere.
inline std::uint64_t lanes_equal(std::uint64_t x, std::uint8_t byte) {
  x ^= kOnes * byte;
  const std::uint64_t t = (x & ~kHigh) + ~kHigh;
  return ~(t | x | ~kHigh);
}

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
  if (dots == 0) return Category::other;
  const unsigned lane = static_cast<unsigned>(63 - __builtin_clzll(dots)) / 8;  // the last dot
  if (lane == 7) return Category::other;                                        // nothing after it
  if (n - 8 + lane == 0 || (n < 8 && lane == 8 - n)) return Category::other;  // the name starts with it
  const unsigned len = 7 - lane;
  std::uint64_t ext = w >> (8 * (lane + 1));
  // ASCII A-Z to a-z, all lanes at once; other bytes stay as they are.
  const std::uint64_t seven = ext & ~kHigh;
  const std::uint64_t ge_a = seven + kOnes * (0x80 - 'A');
  const std::uint64_t gt_z = seven + kOnes * (0x80 - 'Z' - 1);
  const std::uint64_t upper = ge_a & ~gt_z & ~ext & kHigh;
  const std::uint64_t key = (ext | (upper >> 2)) | (std::uint64_t(len) << 56);

  const unsigned at = Table::slot_of(key, kTable.multiplier);
  return kTable.keys[at] == key ? static_cast<Category>(kTable.categories[at]) : Category::other;
}

}  // namespace tallyroot
