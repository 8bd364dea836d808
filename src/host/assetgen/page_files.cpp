/*
 * Works on file names and HTML text already in memory. One function maps an extension through a
 * fixed table; the other two serve a content security policy, inline_scripts cutting script bodies
 * out of a page and csp_hash hashing a text. A hash matches only if the body keeps its exact
 * bytes, so case folding is confined to a search copy.
 */
#include "page_files.hpp"

#include <glib.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <stdexcept>

namespace tallyroot::assetgen {

namespace {

// Keeps the length, so an offset found in the result also fits the original string; inline_scripts
// depends on that.
std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

}  // namespace

std::optional<std::string> content_type_for(const std::string& path) {
  static const std::map<std::string, std::string> types = {
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".map", "application/json"},
      {".json", "application/json"},
      {".webmanifest", "application/manifest+json"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".gif", "image/gif"},
      {".webp", "image/webp"},
      {".avif", "image/avif"},
      {".ico", "image/x-icon"},
      {".woff2", "font/woff2"},
      {".woff", "font/woff"},
      {".ttf", "font/ttf"},
      {".otf", "font/otf"},
      {".txt", "text/plain; charset=utf-8"},
      {".wasm", "application/wasm"},
  };
  auto dot = path.rfind('.');
  if (dot == std::string::npos) return std::nullopt;
  // The dot stays in the key: "/a/Logo.PNG" gives ".png", while "x.tar.gz" gives ".gz", which has
  // no entry.
  std::string ext = path.substr(dot);
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  auto it = types.find(ext);
  if (it == types.end()) return std::nullopt;
  return it->second;
}

std::string csp_hash(const std::string& text) {
  GChecksum* sum = g_checksum_new(G_CHECKSUM_SHA256);
  g_checksum_update(sum, reinterpret_cast<const guchar*>(text.data()), static_cast<gssize>(text.size()));
  guint8 digest[32];
  gsize len = sizeof digest;
  g_checksum_get_digest(sum, digest, &len);
  g_checksum_free(sum);
  gchar* b64 = g_base64_encode(digest, len);
  std::string out = std::string("sha256-") + b64;
  g_free(b64);
  return out;
}

std::vector<std::string> inline_scripts(const std::string& html) {
  std::vector<std::string> bodies;
  const std::string low = lower(html);
  size_t pos = 0;
  while ((pos = low.find("<script", pos)) != std::string::npos) {
    // A longer name such as "scripts" is skipped, as is a tag cut off by the end of the text,
    // where next is '\0'.
    char next = pos + 7 < low.size() ? low[pos + 7] : '\0';
    if (next != '>' && !std::isspace(static_cast<unsigned char>(next))) {
      pos += 7;
      continue;
    }
    size_t tag_end = low.find('>', pos);
    if (tag_end == std::string::npos) throw std::runtime_error("index.html: unterminated <script> tag");
    std::string tag = low.substr(pos, tag_end - pos);
    size_t close = low.find("</script", tag_end);
    if (close == std::string::npos) throw std::runtime_error("index.html: <script> without </script>");
    bool has_src = false;
    // Only a match with white space before it and = after it counts, so data-src is passed over.
    for (size_t a = tag.find("src"); a != std::string::npos; a = tag.find("src", a + 3)) {
      char before = tag[a - 1];
      size_t after = a + 3;
      while (after < tag.size() && std::isspace(static_cast<unsigned char>(tag[after]))) ++after;
      if (std::isspace(static_cast<unsigned char>(before)) && after < tag.size() && tag[after] == '=') has_src = true;
    }
    // Cut from html, not low, to keep the case. With an 8-character start tag at 0 and the body
    // "a()", tag_end is 7 and close 11, giving substr(8, 3).
    if (!has_src) bodies.push_back(html.substr(tag_end + 1, close - tag_end - 1));
    pos = close;
  }
  return bodies;
}

}  // namespace tallyroot::assetgen
