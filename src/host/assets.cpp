/*
 * Searches the generated tables linearly and unpacks a file on request. Lookups return pointers or
 * references into those tables, so nothing is copied. An unknown path is an ordinary miss, whereas
 * a damaged blob or an absent script aborts.
 */
#include "host/assets.hpp"

#include <brotli/decode.h>

#include <cstdio>
#include <cstdlib>

namespace tallyroot::host {

const Asset* find_asset(std::string_view path) {
  if (path.empty() || path == "/") path = "/index.html";
  for (const Asset& a : embedded_assets())
    if (a.path == path) return &a;
  return nullptr;
}

std::string decompress(const Asset& asset) {
  std::string out(asset.size, '\0');
  // Passed in as the room in out and returned as the bytes written, so a blob that unpacks to
  // fewer bytes than recorded is caught too.
  size_t decoded = asset.size;
  auto result = BrotliDecoderDecompress(asset.brotli_size, asset.brotli, &decoded,
                                        reinterpret_cast<uint8_t*>(out.data()));
  if (result != BROTLI_DECODER_RESULT_SUCCESS || decoded != asset.size) {
    std::fprintf(stderr, "tallyroot: embedded asset %.*s is damaged\n", static_cast<int>(asset.path.size()),
                 asset.path.data());
    std::abort();
  }
  return out;
}

const HostScript& host_script(std::string_view name) {
  for (const HostScript& s : host_scripts())
    if (s.name == name) return s;
  std::fprintf(stderr, "tallyroot: host script %.*s is not built in\n", static_cast<int>(name.size()), name.data());
  std::abort();
}

}  // namespace tallyroot::host
