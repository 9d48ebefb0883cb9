// Stand-in for the two undocumented composition functions of the system's window library.

#include "x11compositor.h"

#include <tavos/dwm.h>

using namespace tavos;

namespace {

std::uint32_t xWindow(HWND window)
{
    return std::uint32_t(reinterpret_cast<std::uintptr_t>(window));
}

} // namespace

extern "C" {

__attribute__((visibility("default"))) BOOL DwmGetDxSharedSurface(HWND window, HANDLE *surface, LUID *adapter,
                                                                  ULONG *format, ULONG *flags, ULONGLONG *updateId)
{
#ifdef TAVSYS_ANSWERING
    // A system that shares every window's surface.
    (void)adapter;
    (void)format;
    (void)flags;
    (void)updateId;
    if (!window || !surface)
        return FALSE;
    *surface = reinterpret_cast<HANDLE>(std::uintptr_t(0x5eed));
    return TRUE;
#endif
    // Windows here share no DirectX surface.
    (void)window;
    (void)adapter;
    (void)format;
    (void)flags;
    (void)updateId;
    if (surface)
        *surface = nullptr;
    return FALSE;
}

__attribute__((visibility("default"))) BOOL SetWindowCompositionAttribute(HWND window, _WINCOMPATTRDATA *data)
{
    if (!window || !data || data->attribute != WCA_ACCENT_POLICY || !data->data
        || data->dataSize < sizeof(ACCENT_POLICY))
        return FALSE;
    const std::uint32_t id = xWindow(window);
    if (!tavsys::compositorRunning() || !tavsys::windowExists(id))
        return FALSE;
    const auto *accent = static_cast<const ACCENT_POLICY *>(data->data);
    switch (accent->accentState) {
    case ACCENT_ENABLE_BLURBEHIND:
        // Refused where the compositor would not blur, as on a system whose composition cannot.
        return tavsys::blurAnnounced() && tavsys::setBlurBehind(id, true) ? TRUE : FALSE;
    case ACCENT_DISABLED:
        return tavsys::setBlurBehind(id, false) ? TRUE : FALSE;
    default:
        return FALSE;
    }
}

} // extern "C"
