#include "host/render_device.hpp"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace tallyroot::host {

bool hardware_rendering_available() {
  if (const char* software = std::getenv("LIBGL_ALWAYS_SOFTWARE");
      software && *software && std::strcmp(software, "0") != 0 && std::strcmp(software, "false") != 0)
    return false;
  std::error_code error;
  for (std::filesystem::directory_iterator it("/dev/dri", error), end; !error && it != end; it.increment(error))
    if (it->path().filename().string().starts_with("renderD")) return true;
  return false;
}

}  // namespace tallyroot::host
