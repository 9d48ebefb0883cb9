#include "x11compositor.h"

#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace tavsys {

namespace {

struct Display
{
    xcb_connection_t *connection = nullptr;
    int screen = 0;
};

// One connection for the life of the process, opened on first use from DISPLAY.
Display *display()
{
    static Display current;
    static std::once_flag opened;
    std::call_once(opened, [] {
        const char *name = std::getenv("DISPLAY");
        if (!name || !*name)
            return;
        int screen = 0;
        xcb_connection_t *connection = xcb_connect(name, &screen);
        if (xcb_connection_has_error(connection)) {
            xcb_disconnect(connection);
            return;
        }
        current.connection = connection;
        current.screen = screen;
    });
    if (!current.connection || xcb_connection_has_error(current.connection))
        return nullptr;
    return &current;
}

xcb_atom_t atom(xcb_connection_t *connection, const char *name)
{
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, std::uint16_t(std::strlen(name)), name), nullptr);
    if (!reply)
        return XCB_ATOM_NONE;
    const xcb_atom_t result = reply->atom;
    std::free(reply);
    return result;
}

constexpr char blurHint[] = "_KDE_NET_WM_BLUR_BEHIND_REGION";

} // namespace

bool compositorRunning()
{
    Display *d = display();
    if (!d)
        return false;
    char name[32];
    std::snprintf(name, sizeof name, "_NET_WM_CM_S%d", d->screen);
    const xcb_atom_t selection = atom(d->connection, name);
    if (selection == XCB_ATOM_NONE)
        return false;
    xcb_get_selection_owner_reply_t *reply
        = xcb_get_selection_owner_reply(d->connection, xcb_get_selection_owner(d->connection, selection), nullptr);
    if (!reply)
        return false;
    const bool owned = reply->owner != XCB_WINDOW_NONE;
    std::free(reply);
    return owned;
}

bool windowExists(std::uint32_t window)
{
    return windowWidth(window) >= 0;
}

int windowWidth(std::uint32_t window)
{
    Display *d = display();
    if (!d || window == XCB_WINDOW_NONE)
        return -1;
    xcb_get_geometry_reply_t *reply
        = xcb_get_geometry_reply(d->connection, xcb_get_geometry(d->connection, window), nullptr);
    if (!reply)
        return -1;
    const int width = reply->width;
    std::free(reply);
    return width;
}

bool setBlurBehind(std::uint32_t window, bool enable)
{
    Display *d = display();
    if (!d || window == XCB_WINDOW_NONE)
        return false;
    const xcb_atom_t property = atom(d->connection, blurHint);
    if (property == XCB_ATOM_NONE)
        return false;
    // An empty region asks for blur behind the whole window.
    const xcb_void_cookie_t cookie = enable ? xcb_change_property_checked(d->connection, XCB_PROP_MODE_REPLACE, window,
                                                                          property, XCB_ATOM_CARDINAL, 32, 0, nullptr)
                                            : xcb_delete_property_checked(d->connection, window, property);
    xcb_generic_error_t *error = xcb_request_check(d->connection, cookie);
    if (error) {
        std::free(error);
        return false;
    }
    return true;
}

} // namespace tavsys
