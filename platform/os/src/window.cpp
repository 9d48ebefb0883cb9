/*
 * Controls windows over an XCB connection: taskbar entry, stacking order, focus and recognition of
 * close requests. Taskbar and topmost changes go through setNetWmState(), plain stacking through
 * restack(); both first ask the server whether the window exists. While a call seam is set, the
 * window operations pass it a name and a handle and return its answer without touching X. A true
 * result from the real path means that the requests were sent, not that a window manager followed
 * them.
 */
#include "tavos/window.h"

#include "x11display.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace tavos {

namespace {

WindowCallSeam &callSeam()
{
    static WindowCallSeam seam;
    return seam;
}

using tavx11::atom;
using tavx11::Display;
using tavx11::display;

// Waits for the server's answer; a bad window gives no reply. The requests that follow are not
// waited for, so a missing window has to be found here.
bool windowExists(Display *d, xcb_window_t window)
{
    xcb_get_geometry_reply_t *reply
        = xcb_get_geometry_reply(d->connection, xcb_get_geometry(d->connection, window), nullptr);
    if (!reply)
        return false;
    std::free(reply);
    return true;
}

// Sets or clears one _NET_WM_STATE atom: on the property itself (read by a window manager when the
// window is mapped next, and the only record without one) and by the message a running manager
// listens for.
bool setNetWmState(WindowHandle handle, const char *stateName, bool on)
{
    Display *d = display();
    const auto window = xcb_window_t(handle);
    if (!d || !window || !windowExists(d, window))
        return false;
    const xcb_atom_t netWmState = atom(d->connection, "_NET_WM_STATE");
    const xcb_atom_t state = atom(d->connection, stateName);
    if (netWmState == XCB_ATOM_NONE || state == XCB_ATOM_NONE)
        return false;

    xcb_get_property_reply_t *reply = xcb_get_property_reply(
        d->connection, xcb_get_property(d->connection, 0, window, netWmState, XCB_ATOM_ATOM, 0, 64), nullptr);
    std::vector<xcb_atom_t> states;
    if (reply) {
        const auto *values = static_cast<const xcb_atom_t *>(xcb_get_property_value(reply));
        const int count = xcb_get_property_value_length(reply) / int(sizeof(xcb_atom_t));
        for (int i = 0; i < count; ++i) {
            // The atom is left out even when it is to be set, and added once below. Setting it
            // twice therefore leaves one entry, and the other states are kept.
            if (values[i] != state)
                states.push_back(values[i]);
        }
        std::free(reply);
    }
    if (on)
        states.push_back(state);
    // Replaces the whole property, which is why the other states were read first.
    xcb_change_property(d->connection, XCB_PROP_MODE_REPLACE, window, netWmState, XCB_ATOM_ATOM, 32,
                        std::uint32_t(states.size()), states.data());

    xcb_client_message_event_t message;
    std::memset(&message, 0, sizeof(message));
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = netWmState;
    // In this message 1 adds the state and 0 removes it. Slot 2, left zero, would name a second
    // state; the 1 in slot 3 says that a normal application is asking.
    message.data.data32[0] = on ? 1 : 0;
    message.data.data32[1] = state;
    message.data.data32[3] = 1;
    // Goes to the root window with the substructure masks, because a window manager listens there
    // and not on the window itself.
    xcb_send_event(d->connection, 0, d->root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char *>(&message));
    xcb_flush(d->connection);
    return true;
}

bool restack(WindowHandle handle, std::uint32_t mode)
{
    Display *d = display();
    const auto window = xcb_window_t(handle);
    if (!d || !window || !windowExists(d, window))
        return false;
    xcb_configure_window(d->connection, window, XCB_CONFIG_WINDOW_STACK_MODE, &mode);
    xcb_flush(d->connection);
    return true;
}

class X11TaskbarList : public TaskbarList
{
public:
    bool addTab(WindowHandle window) override
    {
        if (callSeam())
            return callSeam()("addTab", window);
        // The state says "skip", so the sense is reversed: adding a tab clears it and deleting a
        // tab sets it.
        return setNetWmState(window, "_NET_WM_STATE_SKIP_TASKBAR", false);
    }
    bool deleteTab(WindowHandle window) override
    {
        if (callSeam())
            return callSeam()("deleteTab", window);
        return setNetWmState(window, "_NET_WM_STATE_SKIP_TASKBAR", true);
    }
};

} // namespace

// The caller owns the returned object. It is null when there is no display, or when the seam
// refuses.
TaskbarList *createTaskbarList()
{
    if (callSeam())
        return callSeam()("createTaskbarList", 0) ? new X11TaskbarList : nullptr;
    return display() ? new X11TaskbarList : nullptr;
}

bool setWindowZOrder(WindowHandle window, ZOrder order)
{
    switch (order) {
    case ZOrder::Bottom:
        if (callSeam())
            return callSeam()("bottom", window);
        return restack(window, XCB_STACK_MODE_BELOW);
    case ZOrder::Topmost:
        if (callSeam())
            return callSeam()("topmost", window);
        // Raising acts at once, while the state asks the manager to keep the window above others.
        // If the restack fails, the state is not touched.
        return restack(window, XCB_STACK_MODE_ABOVE) && setNetWmState(window, "_NET_WM_STATE_ABOVE", true);
    case ZOrder::NoTopmost:
        if (callSeam())
            return callSeam()("notopmost", window);
        // Only the state is cleared; no restacking is requested.
        return setNetWmState(window, "_NET_WM_STATE_ABOVE", false);
    }
    return false;
}

bool setForegroundWindow(WindowHandle handle)
{
    if (callSeam())
        return callSeam()("foreground", handle);
    Display *d = display();
    const auto window = xcb_window_t(handle);
    if (!d || !window || !windowExists(d, window))
        return false;
    const std::uint32_t above = XCB_STACK_MODE_ABOVE;
    xcb_configure_window(d->connection, window, XCB_CONFIG_WINDOW_STACK_MODE, &above);
    // If the window later stops being viewable, the focus falls back to its parent.
    xcb_set_input_focus(d->connection, XCB_INPUT_FOCUS_PARENT, window, XCB_CURRENT_TIME);
    xcb_flush(d->connection);
    return true;
}

bool isCloseRequest(const QByteArray &eventType, const void *message)
{
    // The type name is checked before the cast, since only this event type makes the pointer an
    // XCB event.
    if (!message || eventType != "xcb_generic_event_t")
        return false;
    const auto *event = static_cast<const xcb_client_message_event_t *>(message);
    // The top bit marks an event sent by another client, as a window manager's close message is,
    // so it is masked off before comparing.
    if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE || event->format != 32)
        return false;
    Display *d = display();
    if (!d)
        return false;
    // Atoms are the server's, the same for every connection to it.
    static const xcb_atom_t protocols = atom(d->connection, "WM_PROTOCOLS");
    static const xcb_atom_t deleteWindow = atom(d->connection, "WM_DELETE_WINDOW");
    return protocols != XCB_ATOM_NONE && event->type == protocols && event->data.data32[0] == deleteWindow;
}

// Tells whether the Qt platform in use can reach its display, and names the environment variable
// that decided it, on success too. An unset or empty QT_QPA_PLATFORM counts as X11.
bool canOpenDisplay(const char **variable)
{
    const char *platform = std::getenv("QT_QPA_PLATFORM");
    const bool x11 = !platform || !*platform || std::strncmp(platform, "xcb", 3) == 0;
    // Other platforms, such as "offscreen", need no display and count as available.
    if (!x11 && std::strncmp(platform, "wayland", 7) != 0) {
        if (variable)
            *variable = "QT_QPA_PLATFORM";
        return true;
    }
    if (variable)
        *variable = x11 ? "DISPLAY" : "WAYLAND_DISPLAY";
    if (x11)
        return display() != nullptr;
    // For Wayland no connection is tried; a non-empty variable is enough.
    const char *name = std::getenv("WAYLAND_DISPLAY");
    return name && *name;
}

void setWindowCallSeam(WindowCallSeam seam)
{
    callSeam() = std::move(seam);
}

} // namespace tavos
