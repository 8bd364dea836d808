#pragma once
// A command's answer, and the one pair of helpers that makes it.

#include <string>
#include <string_view>
#include <utility>

namespace tallyroot {

struct Reply {
  bool ok = false;
  std::string text;  // ok: the compact JSON result; otherwise the error text
  // A failure told in English for a person at a terminal, where the command
  // has such a text (a saved scan that cannot be read); else empty.
  std::string terminal_text = {};
};

inline Reply ok(std::string json) { return Reply{true, std::move(json)}; }
inline Reply fail(std::string_view text) { return Reply{false, std::string(text)}; }

}  // namespace tallyroot
