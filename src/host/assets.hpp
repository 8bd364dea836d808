#pragma once
// The page's files, built into the program at build time (Brotli-compressed),
// and the host's own bridge scripts.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tallyroot::host {

struct Asset {
  std::string_view path;          // "/index.html", "/assets/index-….js"
  std::string_view content_type;  // "text/html; charset=utf-8"
  const unsigned char* brotli;    // compressed bytes
  std::size_t brotli_size;
  std::size_t size;               // size once decompressed
};

struct HostScript {
  std::string_view name;  // "window-bridge", "serve-bridge"
  std::string_view text;
  std::string_view hash;  // "sha256-…" of text
};

// Defined in the generated source.
std::span<const Asset> embedded_assets();
std::span<const std::string_view> index_inline_script_hashes();
std::span<const HostScript> host_scripts();

// The asset at a request path ("/" and "" mean "/index.html"); nullptr when absent.
const Asset* find_asset(std::string_view path);

// The file's bytes. An embedded blob that does not decompress to its recorded
// size is a broken build: the program ends.
std::string decompress(const Asset& asset);

// The host script of that name; the program ends when it is missing.
const HostScript& host_script(std::string_view name);

}  // namespace tallyroot::host
