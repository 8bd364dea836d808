#include "utf8.hpp"

#include <cstdint>

namespace tallyroot {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Length of the well-formed UTF-8 sequence starting at s[i], or 0 when the
// bytes there do not start one (Unicode's table of well-formed sequences).
std::size_t sequence_length(std::string_view s, std::size_t i) noexcept {
  const auto b = [&](std::size_t k) { return static_cast<std::uint8_t>(s[i + k]); };
  const std::size_t left = s.size() - i;
  const std::uint8_t c = b(0);
  if (c < 0x80) return 1;
  if (c >= 0xC2 && c <= 0xDF) return (left >= 2 && (b(1) & 0xC0) == 0x80) ? 2 : 0;
  if (c >= 0xE0 && c <= 0xEF) {
    if (left < 3) return 0;
    const std::uint8_t lo = c == 0xE0 ? 0xA0 : 0x80;
    const std::uint8_t hi = c == 0xED ? 0x9F : 0xBF;
    if (b(1) < lo || b(1) > hi || (b(2) & 0xC0) != 0x80) return 0;
    return 3;
  }
  if (c >= 0xF0 && c <= 0xF4) {
    if (left < 4) return 0;
    const std::uint8_t lo = c == 0xF0 ? 0x90 : 0x80;
    const std::uint8_t hi = c == 0xF4 ? 0x8F : 0xBF;
    if (b(1) < lo || b(1) > hi || (b(2) & 0xC0) != 0x80 || (b(3) & 0xC0) != 0x80) return 0;
    return 4;
  }
  return 0;
}

// How many bytes of an ill-formed sequence to replace with one U+FFFD: the
// lead byte plus the continuation bytes that were still valid after it.
std::size_t invalid_length(std::string_view s, std::size_t i) noexcept {
  const auto c = static_cast<std::uint8_t>(s[i]);
#ifdef _WIN32
  // Windows names are WTF-8: a whole encoded surrogate (ED A0..BF 80..BF) is
  // one unpaired UTF-16 unit of a name and becomes one U+FFFD. Elsewhere
  // these are invalid bytes, replaced as Unicode's table says.
  if (c == 0xED && s.size() - i >= 3) {
    const auto t1 = static_cast<std::uint8_t>(s[i + 1]);
    const auto t2 = static_cast<std::uint8_t>(s[i + 2]);
    if (t1 >= 0xA0 && t1 <= 0xBF && (t2 & 0xC0) == 0x80) return 3;
  }
#endif
  std::size_t want = 0;
  std::uint8_t lo = 0x80, hi = 0xBF;
  if (c >= 0xC2 && c <= 0xDF)
    want = 1;
  else if (c >= 0xE0 && c <= 0xEF) {
    want = 2;
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    want = 3;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;
  }
  std::size_t n = 1;
  for (std::size_t k = 0; k < want && i + n < s.size(); ++k) {
    const auto t = static_cast<std::uint8_t>(s[i + n]);
    if (t < (k == 0 ? lo : 0x80) || t > (k == 0 ? hi : 0xBF)) break;
    ++n;
  }
  return n;
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) noexcept {
  for (std::size_t i = 0; i < bytes.size();) {
    const std::size_t n = sequence_length(bytes, i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

void append_utf8_lossy(std::string& out, std::string_view bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    // Copy the longest valid run in one go.
    std::size_t j = i;
    while (j < bytes.size()) {
      const std::size_t n = sequence_length(bytes, j);
      if (n == 0) break;
      j += n;
    }
    out.append(bytes.data() + i, j - i);
    if (j >= bytes.size()) break;
    out.append(kReplacement);
    i = j + invalid_length(bytes, j);
  }
}

std::string to_utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  append_utf8_lossy(out, bytes);
  return out;
}

}  // namespace tallyroot
