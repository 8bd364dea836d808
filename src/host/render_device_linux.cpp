/*
 * Decides from the environment and the device folder whether drawing can be accelerated, and edits
 * the page's HTML text to match the painting mode it is told.
 */
#include "host/render_device.hpp"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

namespace tallyroot::host {

bool hardware_rendering_available() {
  // Unset, empty, "0" and "false" all count as not forced.
  if (const char* software = std::getenv("LIBGL_ALWAYS_SOFTWARE");
      software && *software && std::strcmp(software, "0") != 0 && std::strcmp(software, "false") != 0)
    return false;
  std::error_code error;
  // A missing or unreadable /dev/dri sets the error, which ends the loop and gives false instead
  // of throwing.
  for (std::filesystem::directory_iterator it("/dev/dri", error), end; !error && it != end; it.increment(error))
    if (it->path().filename().string().starts_with("renderD")) return true;
  return false;
}

std::string mark_painting_mode(std::string html, bool composited) {
  if (composited) return html;
  const std::size_t tag = html.find("<html");
  if (tag == std::string::npos) return html;
  const std::size_t name_end = tag + 5;
  if (name_end < html.size() && html[name_end] != '>' && html[name_end] != ' ' && html[name_end] != '\n')
    return html;  // another element whose name starts with "html"
  const std::size_t close = html.find('>', name_end);
  if (close == std::string::npos) return html;
  const std::size_t cls = html.find(" class=\"", name_end);
  // A class attribute beyond this tag's ">" belongs to a later element. Within the tag, <html
  // class="a"> becomes <html class="no-backdrop a">, since 8 is the length of the searched text.
  if (cls != std::string::npos && cls < close)
    html.insert(cls + 8, std::string(kNoBackdropClass) + " ");
  else
    html.insert(name_end, std::string(" class=\"") + kNoBackdropClass + "\"");
  return html;
}

}  // namespace tallyroot::host
