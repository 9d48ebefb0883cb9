#pragma once

// What the stand-in system libraries ask of the X server: whether a compositing manager runs on
// the display and can blur, and the window property through which compositors are asked for blur.

#include <cstdint>

namespace tavsys {

// False also when no X display can be reached.
bool compositorRunning();
// Whether the running compositor blurs behind windows: it lists the blur hint in the root window's
// _NET_SUPPORTED. A compositor that cannot blur would show the window's translucent background bare.
bool blurAnnounced();
bool windowExists(std::uint32_t window);
// Width of the window in pixels, or -1.
int windowWidth(std::uint32_t window);
// Sets or removes the blur hint for the whole window; false when the server refused.
bool setBlurBehind(std::uint32_t window, bool enable);

} // namespace tavsys
