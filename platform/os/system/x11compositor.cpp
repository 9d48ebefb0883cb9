#include "x11compositor.h"

#include "x11display.h"

#include <cstdio>
#include <cstdlib>

namespace tavsys {

namespace {

using tavx11::atom;
using tavx11::Display;
using tavx11::display;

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
