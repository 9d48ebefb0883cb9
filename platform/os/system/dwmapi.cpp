// Stand-in for the system's desktop-window-manager library. Composition counts as on while a
// compositing manager runs on the X display; every call fails without one. Blur behind a window
// also needs a compositor that announces it.

#include "x11compositor.h"

#include <tavos/dwm.h>

using namespace tavos;

namespace {

// The accent colour this system reports, translucent as the window manager's own colour is.
constexpr DWORD colorizationColor = 0xC42B78C8u;

std::uint32_t xWindow(HWND window)
{
    return std::uint32_t(reinterpret_cast<std::uintptr_t>(window));
}

bool composedWindow(HWND window)
{
    return window && tavsys::compositorRunning() && tavsys::windowExists(xWindow(window));
}

} // namespace

extern "C" {

__attribute__((visibility("default"))) HRESULT DwmIsCompositionEnabled(BOOL *enabled)
{
    if (!enabled)
        return E_INVALIDARG;
    *enabled = tavsys::compositorRunning() ? TRUE : FALSE;
    return S_OK;
}

__attribute__((visibility("default"))) HRESULT DwmEnableBlurBehindWindow(HWND window, const DWM_BLURBEHIND *blur)
{
    if (!blur || !composedWindow(window))
        return E_FAIL;
    if (blur->fEnable != FALSE && !tavsys::blurAnnounced())
        return E_FAIL;
    return tavsys::setBlurBehind(xWindow(window), blur->fEnable != FALSE) ? S_OK : E_FAIL;
}

__attribute__((visibility("default"))) HRESULT DwmExtendFrameIntoClientArea(HWND window, const MARGINS *margins)
{
    // The compositor already draws the window's translucent parts; there is no frame to extend.
    if (!margins || !composedWindow(window))
        return E_FAIL;
    return S_OK;
}

__attribute__((visibility("default"))) HRESULT DwmGetColorizationColor(DWORD *color, BOOL *opaqueBlend)
{
    if (!color || !opaqueBlend)
        return E_INVALIDARG;
    if (!tavsys::compositorRunning())
        return E_FAIL;
    *color = colorizationColor;
    *opaqueBlend = FALSE;
    return S_OK;
}

__attribute__((visibility("default"))) HRESULT DwmGetWindowAttribute(HWND window, DWORD attribute, void *value,
                                                                     DWORD size)
{
    if (attribute != DWMWA_CAPTION_BUTTON_BOUNDS || !value || size < sizeof(RECT))
        return E_INVALIDARG;
#ifdef TAVSYS_ANSWERING
    // A system whose windows carry caption buttons: 100 by 32 pixels at (10, 4).
    if (!window)
        return E_FAIL;
    *static_cast<RECT *>(value) = RECT {10, 4, 110, 36};
    return S_OK;
#endif
    if (!composedWindow(window))
        return E_FAIL;
    // Frameless windows here carry no caption buttons: an empty area at the window's right end.
    const int width = tavsys::windowWidth(xWindow(window));
    if (width < 0)
        return E_FAIL;
    RECT *bounds = static_cast<RECT *>(value);
    *bounds = RECT {width, 0, width, 0};
    return S_OK;
}

__attribute__((visibility("default"))) BOOL DwmDefWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                                             LRESULT *result)
{
#ifdef TAVSYS_ANSWERING
    // Handles every message of a window, answering the message number plus one.
    (void)wParam;
    (void)lParam;
    if (!window || !result)
        return FALSE;
    *result = LRESULT(message) + 1;
    return TRUE;
#endif
    // No caption buttons are drawn by the compositor, so it handles no window message.
    (void)window;
    (void)message;
    (void)wParam;
    (void)lParam;
    if (result)
        *result = 0;
    return FALSE;
}

} // extern "C"
