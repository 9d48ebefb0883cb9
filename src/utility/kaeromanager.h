#pragma once

#include <QColor>
#include <QLibrary>
#include <QMargins>
#include <QObject>
#include <QRect>
#include <QScopedPointer>

#include <tavos/dwm.h>

class QWidget;

#ifndef KTAVDESKTOP_EXPORT
#define KTAVDESKTOP_EXPORT __attribute__((visibility("default")))
#endif

// Desktop-composition effects (composition state, blur behind a window, frame extension, the
// colorization colour). The system functions are looked up at run time, so on a system without
// them every operation reports failure. Exported from the module for other code to call.
class KTAVDESKTOP_EXPORT KAeroManager : public QObject
{
public:
    // Windows versions, numbered as the toolkit numbers them.
    enum WinVersion {
        WV_None = 0x0000,
        WV_XP = 0x0030,
        WV_2003 = 0x0040,
        WV_VISTA = 0x0080,
        WV_WINDOWS7 = 0x0090,
        WV_WINDOWS8 = 0x00a0,
        WV_WINDOWS8_1 = 0x00b0,
        WV_WINDOWS10 = 0x00c0,
    };

    ~KAeroManager() override;

    // out = 1 for Windows 10 or later, read from the system's kernel library; untouched on failure.
    static tavos::HRESULT IsWin10(int &out);
    static WinVersion windowsVersion();
    static bool isSupportBlurWindow();
    static bool isCompositionEnabled();
    static bool enableBlurBehindWindow(QWidget *widget, bool enable);
    static bool extendFrameIntoClientArea(tavos::HWND window, int left, int right, int top, int bottom);
    static bool extendFrameIntoClientArea(QWidget *widget, int left, int right, int top, int bottom);
    static bool extendFrameIntoClientArea(QWidget *widget, const QMargins &margins);
    // Always opaque; the application palette's window colour when the system gives none.
    static QColor colorizatinColor();
    static QRect getWindowSystemButtonRect(QWidget *widget);
    static void *getSharedSurfaceHandle(tavos::HWND window);
    static bool DwmDefWindowProc(tavos::HWND window, tavos::UINT message, tavos::WPARAM wParam, tavos::LPARAM lParam,
                                 tavos::LRESULT *result);

    // Looks the system functions up and asks the composition state once, in the background:
    // loading the libraries and the first query's connection to the window manager take a
    // millisecond that the window's building need not wait for. Every operation above waits for it
    // first. Call from the thread the operations are called from.
    static void preload();

private:
    KAeroManager();

    // What the toolkit itself reports for the running system (nothing off Windows).
    static WinVersion toolkitWindowsVersion();

    // Waits for a preload, then looks the functions up where no lookup has yet.
    static bool resolveLibs();
    static bool lookUpLibs();
    static bool setBlurCompositionAttribute(QWidget *widget, bool enable);

    using DwmIsCompositionEnabledFn = tavos::HRESULT (*)(tavos::BOOL *);
    using DwmEnableBlurBehindWindowFn = tavos::HRESULT (*)(tavos::HWND, const tavos::DWM_BLURBEHIND *);
    using DwmExtendFrameIntoClientAreaFn = tavos::HRESULT (*)(tavos::HWND, const tavos::MARGINS *);
    using DwmGetColorizationColorFn = tavos::HRESULT (*)(tavos::DWORD *, tavos::BOOL *);
    using DwmGetWindowAttributeFn = tavos::HRESULT (*)(tavos::HWND, tavos::DWORD, void *, tavos::DWORD);
    using DwmDefWindowProcFn
        = tavos::BOOL (*)(tavos::HWND, tavos::UINT, tavos::WPARAM, tavos::LPARAM, tavos::LRESULT *);
    using DwmGetSharedSurfaceFn = tavos::BOOL (*)(tavos::HWND, tavos::HANDLE *, tavos::LUID *, tavos::ULONG *,
                                                  tavos::ULONG *, tavos::ULONGLONG *);
    using SetWindowCompositionAttributeFn = tavos::BOOL (*)(tavos::HWND, tavos::_WINCOMPATTRDATA *);

    static DwmIsCompositionEnabledFn pDwmIsCompositionEnabled;
    static DwmEnableBlurBehindWindowFn pDwmenableBlurBehindWindow;
    static DwmExtendFrameIntoClientAreaFn pDwmExtendFrameIntoClientArea;
    static DwmGetColorizationColorFn pDwmGetColorizationColor;
    static DwmGetWindowAttributeFn pDwmGetWindowAttribute;
    static DwmDefWindowProcFn pDwmDefWindowProc;
    static DwmGetSharedSurfaceFn pDwmGetSharedSurface;
    static SetWindowCompositionAttributeFn pSetWindowCompositionAttribute;
    static QScopedPointer<QLibrary> dwmLib;
};
