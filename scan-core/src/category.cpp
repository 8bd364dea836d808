#include "category.hpp"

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

}  // namespace

std::string_view category_key(Category c) noexcept {
  static constexpr std::array<std::string_view, kCategoryCount> keys{
      "media", "images", "documents", "apps", "archives", "other"};
  auto i = static_cast<std::size_t>(c);
  return i < keys.size() ? keys[i] : keys[5];
}

Category classify_name(std::string_view name) noexcept {
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return Category::other;
  const std::size_t len = name.size() - dot - 1;
  // The table's longest extension has seven bytes; anything longer misses.
  if (len == 0 || len > 7) return Category::other;
  const char* p = name.data() + dot + 1;
  std::uint64_t key = 0;
  for (std::size_t i = 0; i < len; ++i) {
    std::uint8_t b = static_cast<std::uint8_t>(p[i]);
    if (b == 0) return Category::other;  // would alias a shorter extension
    if (b >= 'A' && b <= 'Z') b = static_cast<std::uint8_t>(b + ('a' - 'A'));
    key |= std::uint64_t(b) << (8 * i);
  }
  return lookup(key);
}

}  // namespace tallyroot
