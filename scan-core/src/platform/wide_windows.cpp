/*
 * Converts between byte strings in UTF-8 form and Windows' UTF-16, and uses that to prepare paths
 * and system messages. An unpaired surrogate is narrowed to three bytes and widened back to the
 * same unit, so file names that are not valid UTF-16 survive the round trip. Malformed bytes widen
 * to U+FFFD instead of failing. Paths are widened first and rewritten as wide text, while messages
 * are fetched wide and narrowed last.
 */
#include "wide_windows.hpp"

#include <windows.h>

#include <vector>

namespace tallyroot::windows_platform {

void append_narrow(std::string& out, std::wstring_view wide) {
  out.reserve(out.size() + wide.size());
  for (std::size_t i = 0; i < wide.size(); ++i) {
    std::uint32_t c = static_cast<std::uint16_t>(wide[i]);
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < wide.size()) {
      const std::uint32_t low = static_cast<std::uint16_t>(wide[i + 1]);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The low half is used up here,
        // so the index skips it.
        c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
        ++i;
      }
    }
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {  // unpaired surrogates too
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (c >> 18)));
      out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
}

std::string narrow(std::wstring_view wide) {
  std::string out;
  append_narrow(out, wide);
  return out;
}

std::wstring widen(std::string_view s) {
  std::wstring out;
  out.reserve(s.size());
  const auto b = [&](std::size_t k) { return static_cast<std::uint8_t>(s[k]); };
  // False past the end, so a truncated sequence fails its test before b reads a missing byte.
  const auto cont = [&](std::size_t k) { return k < s.size() && (b(k) & 0xC0) == 0x80; };
  for (std::size_t i = 0; i < s.size();) {
    const std::uint8_t c = b(i);
    // These defaults stand when no branch below matches: one bad byte costs one U+FFFD and
    // decoding resumes at the next. A final E2 82 therefore gives two of them.
    std::uint32_t cp = 0xFFFD;
    std::size_t n = 1;
    if (c < 0x80) {
      cp = c;
    } else if (c >= 0xC2 && c <= 0xDF && cont(i + 1)) {
      cp = ((c & 0x1Fu) << 6) | (b(i + 1) & 0x3Fu);
      n = 2;
    } else if (c >= 0xE0 && c <= 0xEF && cont(i + 1) && cont(i + 2) && !(c == 0xE0 && b(i + 1) < 0xA0)) {
      // E0 followed by less than A0 would be an overlong form. Surrogate values (ED A0 80 and up)
      // are let through on purpose, as append_narrow writes them for unpaired units.
      cp = ((c & 0x0Fu) << 12) | ((b(i + 1) & 0x3Fu) << 6) | (b(i + 2) & 0x3Fu);
      n = 3;
    } else if (c >= 0xF0 && c <= 0xF4 && cont(i + 1) && cont(i + 2) && cont(i + 3) &&
               !(c == 0xF0 && b(i + 1) < 0x90) && !(c == 0xF4 && b(i + 1) > 0x8F)) {
      // The F4 limit keeps cp at or below 0x10FFFF, so that it fits a surrogate pair.
      cp = ((c & 0x07u) << 18) | ((b(i + 1) & 0x3Fu) << 12) | ((b(i + 2) & 0x3Fu) << 6) | (b(i + 3) & 0x3Fu);
      n = 4;
    }
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(static_cast<wchar_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<wchar_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<wchar_t>(cp));
    }
    i += n;
  }
  return out;
}

namespace {

bool is_slash(wchar_t c) { return c == L'\\' || c == L'/'; }

// Resolves "." and ".." and repeated separators in the part after the root
// (which ".." never climbs above), with backslashes throughout.
std::wstring clean_below(std::wstring_view root, std::wstring_view rest) {
  // The parts are views into rest, whose text must stay alive until they are copied into out.
  std::vector<std::wstring_view> parts;
  std::size_t i = 0;
  while (i < rest.size()) {
    while (i < rest.size() && is_slash(rest[i])) ++i;
    std::size_t j = i;
    while (j < rest.size() && !is_slash(rest[j])) ++j;
    const std::wstring_view part = rest.substr(i, j - i);
    if (part == L"..") {
      // At the root there is nothing to pop and ".." is dropped.
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != L".") {
      parts.push_back(part);
    }
    i = j;
  }
  std::wstring out(root);
  for (std::size_t k = 0; k < parts.size(); ++k) {
    // A root that already ends in a backslash gets no second one: "\\?\C:\" with "a\..\b" becomes
    // "\\?\C:\b".
    if (k > 0 || (out.empty() || out.back() != L'\\')) out.push_back(L'\\');
    out.append(parts[k]);
  }
  return out;
}

}  // namespace

// The "\\?\" prefix lifts the usual path length limit but also turns off Windows' own clean-up of
// dots and forward slashes, so that is done here first. Relative paths, "C:name" and device paths
// are only widened.
std::wstring long_path(std::string_view path) {
  std::wstring w = widen(path);
  if (w.rfind(L"\\\\?\\", 0) == 0) return w;
  const bool drive = w.size() >= 3 && ((w[0] >= L'A' && w[0] <= L'Z') || (w[0] >= L'a' && w[0] <= L'z')) &&
                     w[1] == L':' && is_slash(w[2]);
  if (drive) return clean_below(L"\\\\?\\" + w.substr(0, 2) + L"\\", std::wstring_view(w).substr(3));
  if (w.size() > 2 && is_slash(w[0]) && is_slash(w[1]) && w[2] != L'?' && w[2] != L'.') {
    // \\server\share\rest: the server and share stay, the rest is cleaned.
    std::size_t server_end = 2;
    while (server_end < w.size() && !is_slash(w[server_end])) ++server_end;
    std::size_t share_end = server_end + 1;
    while (share_end < w.size() && !is_slash(w[share_end])) ++share_end;
    // Must come before the substr calls: with no separator after the server, server_end + 1 lies
    // past the end and substr would throw.
    if (server_end >= w.size()) return w;
    std::wstring root = L"\\\\?\\UNC\\" + w.substr(2, server_end - 2) + L"\\" +
                        w.substr(server_end + 1, share_end - server_end - 1);
    // A bare share gets no trailing backslash: "\\srv\data" becomes "\\?\UNC\srv\data".
    if (share_end >= w.size()) return root;
    return clean_below(root + L"\\", std::wstring_view(w).substr(share_end));
  }
  return w;
}

std::string error_text(std::uint32_t code) {
  wchar_t* buffer = nullptr;
  // With ALLOCATE_BUFFER the system stores its own buffer's address through this argument, hence
  // the cast and the LocalFree below. IGNORE_INSERTS leaves placeholders such as %1 alone, as no
  // arguments are passed.
  const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                 nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::string text;
  if (n > 0 && buffer != nullptr) text = narrow(std::wstring_view(buffer, n));
  if (buffer != nullptr) LocalFree(buffer);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '.'))
    text.pop_back();
  // Reached when the system has no message for the code, which then reads like "error 12345".
  if (text.empty()) text = "error " + std::to_string(code);
  return text;
}

}  // namespace tallyroot::windows_platform
