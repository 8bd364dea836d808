#pragma once
// The six file categories and the extension classifier.

#include <array>
#include <cstdint>
#include <string_view>

namespace tallyroot {

enum class Category : std::uint8_t {
  media = 0,
  images = 1,
  documents = 2,
  apps = 3,
  archives = 4,
  other = 5,
};

inline constexpr std::size_t kCategoryCount = 6;

using CategoryTotals = std::array<std::uint64_t, kCategoryCount>;

// The text key of a category as it is written in JSON ("media", ...).
std::string_view category_key(Category c) noexcept;

// The category of a file, decided from the part of its name after the last dot.
// Constant time: the extension is packed into one 64-bit word and compared as
// an integer; no strings are built.
Category classify_name(std::string_view name) noexcept;

// The category of a regular file from its name and mode: as classify_name,
// except that a file someone may execute whose name has no extension (none
// of 1 to 8 bytes after a dot that does not begin the name) is apps. Constant
// time: at most the last nine bytes are looked at again.
Category classify_file(std::string_view name, bool executable) noexcept;

}  // namespace tallyroot
