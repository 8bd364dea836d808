#pragma once
// File names are kept as the raw bytes the file system gave; text that leaves
// the native side is UTF-8, with U+FFFD in place of every invalid sequence.

#include <string>
#include <string_view>

namespace tallyroot {

bool is_valid_utf8(std::string_view bytes) noexcept;

// Appends `bytes` to `out`, replacing each maximal invalid subsequence with U+FFFD.
void append_utf8_lossy(std::string& out, std::string_view bytes);

std::string to_utf8_lossy(std::string_view bytes);

}  // namespace tallyroot
