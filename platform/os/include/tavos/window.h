#pragma once

#include <QByteArray>

#include <cstdint>
#include <functional>

namespace tavos {

// Native window handles are the windowing system's window ids (QWidget::winId()).
using WindowHandle = std::uintptr_t;

// Where SetWindowPos-like calls put a window in the z-order; the window is never moved or sized.
enum class ZOrder { Bottom, Topmost, NoTopmost };

// The taskbar list: a window with a tab has a taskbar button, one without has none.
class TaskbarList
{
public:
    virtual ~TaskbarList() = default;
    virtual bool addTab(WindowHandle window) = 0;
    virtual bool deleteTab(WindowHandle window) = 0;
};

// Null when the desktop offers no taskbar list (no display, or the seam says so).
TaskbarList *createTaskbarList();

bool setWindowZOrder(WindowHandle window, ZOrder order);
// Makes the window the one that receives the keyboard input and raises it.
bool setForegroundWindow(WindowHandle window);

// Whether a native event that the toolkit hands to a native event filter is a window manager's
// request to close one of the process's windows (WM_DELETE_WINDOW), as its Alt+F4 sends it.
bool isCloseRequest(const QByteArray &eventType, const void *message);

// Whether the display the toolkit is about to use can be opened: the X server named by DISPLAY, the
// compositor named by WAYLAND_DISPLAY when the toolkit is told to use that, and always for the
// platforms that need none. *variable names the environment variable that was read.
bool canOpenDisplay(const char **variable);

// Tests: with a seam set, every call above is reported to it by name ("addTab", "deleteTab",
// "bottom", "topmost", "notopmost", "foreground") instead of reaching the display, and succeeds.
// A seam that returns false for "createTaskbarList" makes the taskbar list unavailable.
using WindowCallSeam = std::function<bool(const char *call, WindowHandle window)>;
void setWindowCallSeam(WindowCallSeam seam);

} // namespace tavos
