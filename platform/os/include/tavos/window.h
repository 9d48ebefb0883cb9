#pragma once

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

// Tests: with a seam set, every call above is reported to it by name ("addTab", "deleteTab",
// "bottom", "topmost", "notopmost", "foreground") instead of reaching the display, and succeeds.
// A seam that returns false for "createTaskbarList" makes the taskbar list unavailable.
using WindowCallSeam = std::function<bool(const char *call, WindowHandle window)>;
void setWindowCallSeam(WindowCallSeam seam);

} // namespace tavos
