/*
 * Finds the desktop window manager's functions at run time and wraps them in static calls that
 * give false, null, an empty rectangle or the palette colour when a function is absent or fails.
 * Calls that use those functions first go through resolveLibs(), which waits for a lookup begun by
 * preload() and then runs lookUpLibs(), where the shared pointers are filled. A successful lookup
 * vouches only for the composition query, so callers test their own pointer as well. The Windows
 * version is read from a system file, with the toolkit's answer as the second source.
 */
#include "kaeromanager.h"

#include <tavos/module.h>
#include <tavos/preload.h>
#include <tavos/systemlibrary.h>

#include <QGuiApplication>
#include <QOperatingSystemVersion>
#include <QPalette>
#include <QWidget>

#include <future>

using namespace tavos;

KAeroManager::DwmIsCompositionEnabledFn KAeroManager::pDwmIsCompositionEnabled = nullptr;
KAeroManager::DwmEnableBlurBehindWindowFn KAeroManager::pDwmenableBlurBehindWindow = nullptr;
KAeroManager::DwmExtendFrameIntoClientAreaFn KAeroManager::pDwmExtendFrameIntoClientArea = nullptr;
KAeroManager::DwmGetColorizationColorFn KAeroManager::pDwmGetColorizationColor = nullptr;
KAeroManager::DwmGetWindowAttributeFn KAeroManager::pDwmGetWindowAttribute = nullptr;
KAeroManager::DwmDefWindowProcFn KAeroManager::pDwmDefWindowProc = nullptr;
KAeroManager::DwmGetSharedSurfaceFn KAeroManager::pDwmGetSharedSurface = nullptr;
KAeroManager::SetWindowCompositionAttributeFn KAeroManager::pSetWindowCompositionAttribute = nullptr;
QScopedPointer<QLibrary> KAeroManager::dwmLib;

namespace {

QString systemFolder()
{
    QString folder;
    if (!tavos::systemDirectory(&folder, nullptr))
        return {};
    return folder;
}

// The lookup and first query begun by preload(), which every operation waits for first.
std::shared_future<void> preloading;

// winId() creates the native window if the widget has none yet, so asking for the handle can have
// that side effect.
HWND nativeWindow(QWidget *widget)
{
    return reinterpret_cast<HWND>(widget->winId());
}

template<typename Function> Function resolved(QFunctionPointer address)
{
    return reinterpret_cast<Function>(address);
}

} // namespace

KAeroManager::KAeroManager() = default;

KAeroManager::~KAeroManager() = default;

HRESULT KAeroManager::IsWin10(int &out)
{
    const QString folder = systemFolder();
    if (folder.isEmpty())
        return E_FAIL;
    std::uint32_t mostSignificant = 0;
    std::uint32_t leastSignificant = 0;
    if (!tavos::fileVersion(folder + QStringLiteral("/kernel32.dll"), &mostSignificant, &leastSignificant))
        return E_FAIL;
    // The upper 16 bits hold the major version: 0x000A0000 gives 10 and sets 1, 0x00060003 gives 6
    // and sets 0.
    out = (mostSignificant >> 16) >= 10 ? 1 : 0;
    return S_OK;
}

// The tests run from newest to oldest because each is a lower bound: version 6.3 also passes the
// tests for 8 and 7, which would hide it if they came first. Windows below 6.0 is reported as
// WV_XP.
KAeroManager::WinVersion KAeroManager::toolkitWindowsVersion()
{
    const QOperatingSystemVersion current = QOperatingSystemVersion::current();
    if (current.type() != QOperatingSystemVersion::Windows)
        return WV_None;
    if (current >= QOperatingSystemVersion::Windows10)
        return WV_WINDOWS10;
    if (current >= QOperatingSystemVersion(QOperatingSystemVersion::Windows, 6, 3))
        return WV_WINDOWS8_1;
    if (current >= QOperatingSystemVersion::Windows8)
        return WV_WINDOWS8;
    if (current >= QOperatingSystemVersion::Windows7)
        return WV_WINDOWS7;
    if (current >= QOperatingSystemVersion(QOperatingSystemVersion::Windows, 6, 0))
        return WV_VISTA;
    return WV_XP;
}

// A file version below 10, like a failed read, leaves the answer to the toolkit.
KAeroManager::WinVersion KAeroManager::windowsVersion()
{
    int win10 = 0;
    if (succeeded(IsWin10(win10)) && win10 == 1)
        return WV_WINDOWS10;
    return toolkitWindowsVersion();
}

// Unlike in windowsVersion(), a version that could be read settles the matter; the toolkit is
// asked only after a failed read.
bool KAeroManager::isSupportBlurWindow()
{
    int win10 = 0;
    if (succeeded(IsWin10(win10)))
        return win10 == 1;
    return toolkitWindowsVersion() == WV_WINDOWS10;
}

void KAeroManager::preload()
{
    // A valid future means a preload was started, finished or not, so a repeated call does
    // nothing.
    if (preloading.valid())
        return;
    preloading = tavos::preload([] {
        // The state itself is asked again when needed: it changes with the compositor.
        BOOL enabled = FALSE;
        // Calls lookUpLibs() and not resolveLibs(), which would wait on the future that this very
        // task completes.
        if (lookUpLibs() && pDwmIsCompositionEnabled)
            pDwmIsCompositionEnabled(&enabled);
    });
}

bool KAeroManager::resolveLibs()
{
    // wait() needs a valid future, and there is none before preload() is called. After the wait,
    // the pointers written by the background task can be read here.
    if (preloading.valid())
        preloading.wait();
    return lookUpLibs();
}

bool KAeroManager::lookUpLibs()
{
    int win10 = 0;
    // Gives up only if the file version is unreadable and the toolkit reports less than Vista,
    // which includes WV_None off Windows.
    if (!succeeded(IsWin10(win10)) && toolkitWindowsVersion() < WV_VISTA)
        return false;
    if (pDwmIsCompositionEnabled)
        return true;
    // An earlier lookup found no composition function: the library is not tried again.
    if (dwmLib)
        return false;

    const QString folder = systemFolder();
    // The system loader adds the ".dll" suffix on its own; this one is given the file's name.
    dwmLib.reset(new QLibrary(folder + QStringLiteral("/dwmapi.dll")));
    pDwmIsCompositionEnabled = resolved<DwmIsCompositionEnabledFn>(dwmLib->resolve("DwmIsCompositionEnabled"));
    pDwmenableBlurBehindWindow = resolved<DwmEnableBlurBehindWindowFn>(dwmLib->resolve("DwmEnableBlurBehindWindow"));
    pDwmExtendFrameIntoClientArea
        = resolved<DwmExtendFrameIntoClientAreaFn>(dwmLib->resolve("DwmExtendFrameIntoClientArea"));
    pDwmGetColorizationColor = resolved<DwmGetColorizationColorFn>(dwmLib->resolve("DwmGetColorizationColor"));
    pDwmGetWindowAttribute = resolved<DwmGetWindowAttributeFn>(dwmLib->resolve("DwmGetWindowAttribute"));
    pDwmDefWindowProc = resolved<DwmDefWindowProcFn>(dwmLib->resolve("DwmDefWindowProc"));

    // The window library is part of every process on its home system; here it is mapped from the
    // system folder once and stays, as a module handle would.
    static void *const user32 = tavos::loadLibrary(folder + QStringLiteral("\\user32.dll"));
    pDwmGetSharedSurface
        = reinterpret_cast<DwmGetSharedSurfaceFn>(tavos::resolveSymbol(user32, "DwmGetDxSharedSurface"));
    pSetWindowCompositionAttribute = reinterpret_cast<SetWindowCompositionAttributeFn>(
        tavos::resolveSymbol(user32, "SetWindowCompositionAttribute"));

    return pDwmIsCompositionEnabled != nullptr;
}

bool KAeroManager::isCompositionEnabled()
{
    if (!resolveLibs() || !pDwmIsCompositionEnabled)
        return false;
    BOOL enabled = FALSE;
    return succeeded(pDwmIsCompositionEnabled(&enabled)) && enabled != FALSE;
}

bool KAeroManager::enableBlurBehindWindow(QWidget *widget, bool enable)
{
    if (!widget || !resolveLibs())
        return false;
    int win10 = 0;
    // A failed read leaves win10 at 0 and so counts as unsupported.
    IsWin10(win10);
    if (win10 != 1)
        return false;
    const bool result = setBlurCompositionAttribute(widget, enable);
    // The attributes follow the request only once the system has accepted it; after a failure the
    // widget keeps the ones it had.
    if (result) {
        widget->setAttribute(Qt::WA_TranslucentBackground, enable);
        widget->setAttribute(Qt::WA_NoSystemBackground, enable);
    }
    return result;
}

bool KAeroManager::setBlurCompositionAttribute(QWidget *widget, bool enable)
{
    int win10 = 0;
    if (!succeeded(IsWin10(win10)) && toolkitWindowsVersion() <= WV_WINDOWS8)
        return false;
    if (!resolveLibs() || !widget || !pSetWindowCompositionAttribute)
        return false;
    // data points at accent, so both must live until the call returns. Disabling sends the same
    // structure with ACCENT_DISABLED.
    ACCENT_POLICY accent {enable ? ACCENT_ENABLE_BLURBEHIND : ACCENT_DISABLED, 0, 0, 0};
    _WINCOMPATTRDATA data {WCA_ACCENT_POLICY, &accent, sizeof accent};
    return pSetWindowCompositionAttribute(nativeWindow(widget), &data) != FALSE;
}

// The order left, right, top, bottom is that of MARGINS, not the left, top, right, bottom of
// QMargins.
bool KAeroManager::extendFrameIntoClientArea(HWND window, int left, int right, int top, int bottom)
{
    if (!window || !resolveLibs() || !pDwmExtendFrameIntoClientArea)
        return false;
    const MARGINS margins {left, right, top, bottom};
    return succeeded(pDwmExtendFrameIntoClientArea(window, &margins));
}

bool KAeroManager::extendFrameIntoClientArea(QWidget *widget, int left, int right, int top, int bottom)
{
    if (!widget)
        return false;
    const bool result = extendFrameIntoClientArea(nativeWindow(widget), left, right, top, bottom);
    // Here the attributes follow the outcome: a failed call clears both, even if they were set
    // before.
    widget->setAttribute(Qt::WA_TranslucentBackground, result);
    widget->setAttribute(Qt::WA_NoSystemBackground, result);
    return result;
}

bool KAeroManager::extendFrameIntoClientArea(QWidget *widget, const QMargins &margins)
{
    return extendFrameIntoClientArea(widget, margins.left(), margins.right(), margins.top(), margins.bottom());
}

QColor KAeroManager::colorizatinColor()
{
    QColor color = QGuiApplication::palette().color(QPalette::Window);
    if (!resolveLibs() || !pDwmGetColorizationColor)
        return color;
    DWORD value = 0;
    BOOL opaqueBlend = FALSE;
    // value is laid out as 0xAARRGGBB: 0xC4336699 gives red 51, green 102 and blue 153, and the
    // top byte is dropped.
    if (succeeded(pDwmGetColorizationColor(&value, &opaqueBlend)))
        color = QColor(int((value >> 16) & 0xff), int((value >> 8) & 0xff), int(value & 0xff));
    return color;
}

QRect KAeroManager::getWindowSystemButtonRect(QWidget *widget)
{
    if (!widget || !resolveLibs() || !pDwmGetWindowAttribute)
        return {};
    RECT bounds {};
    if (!succeeded(pDwmGetWindowAttribute(nativeWindow(widget), DWMWA_CAPTION_BUTTON_BOUNDS, &bounds, sizeof bounds)))
        return {};
    // The right and bottom of a RECT lie just outside the area, so plain differences give the
    // size: left 100 and right 238 make a width of 138.
    return QRect(bounds.left, bounds.top, bounds.right - bounds.left, bounds.bottom - bounds.top);
}

void *KAeroManager::getSharedSurfaceHandle(HWND window)
{
    if (!resolveLibs() || !window || !pDwmGetSharedSurface)
        return nullptr;
    HANDLE surface = nullptr;
    LUID adapter {};
    ULONG format = 0;
    ULONG flags = 0;
    ULONGLONG updateId = 0;
    // A null surface counts as failure even if the call reports success. The other outputs are
    // there because the signature asks for them, and are dropped.
    if (!pDwmGetSharedSurface(window, &surface, &adapter, &format, &flags, &updateId) || !surface)
        return nullptr;
    return surface;
}

// True means the window manager handled the message; false, also given when the function is
// absent, leaves the message to the caller.
bool KAeroManager::DwmDefWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT *result)
{
    if (!resolveLibs() || !pDwmDefWindowProc)
        return false;
    return pDwmDefWindowProc(window, message, wParam, lParam, result) != FALSE;
}
