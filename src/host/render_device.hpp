#pragma once
// Whether this machine can give the web view hardware-accelerated drawing.

namespace tallyroot::host {

// True when a GPU render node is present and GL is not forced into software
// (LIBGL_ALWAYS_SOFTWARE). Without one, WebKit's compositor runs on a
// software GL rasteriser, which costs far more per frame than painting the
// page without compositing.
bool hardware_rendering_available();

}  // namespace tallyroot::host
