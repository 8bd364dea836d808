#pragma once
// Whether this machine can give the web view hardware-accelerated drawing,
// and the page's mark for painting without it.

#include <string>

namespace tallyroot::host {

// True when a GPU render node is present and GL is not forced into software
// (LIBGL_ALWAYS_SOFTWARE). Without one, WebKit's compositor runs on a
// software GL rasteriser, which costs far more per frame than painting the
// page without compositing.
bool hardware_rendering_available();

// The root class by which the page's stylesheet gives its frosted surfaces
// opaque fills: painted without compositing, WebKit draws no backdrop filter.
inline constexpr const char* kNoBackdropClass = "no-backdrop";

// `html` with kNoBackdropClass on its <html> element when the page is painted
// without compositing; unchanged when it is composited or has no <html> tag.
std::string mark_painting_mode(std::string html, bool composited);

}  // namespace tallyroot::host
