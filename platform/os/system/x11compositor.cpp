/*
 * Answers questions about compositing and windows by synchronous requests to the X server, all
 * over the process's one connection from display(). A missing connection, atom or reply turns into
 * a plain false or -1, so callers need no X error handling. The blur test builds on the compositor
 * test, and the existence test on the width query. Replies and errors from xcb belong to the
 * caller and are freed here on each path.
 */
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
    // A compositing manager claims the selection named after its screen, so screen 0 is looked up
    // as _NET_WM_CM_S0. Having an owner is the whole test; the owner window itself is not
    // examined.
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

bool blurAnnounced()
{
    if (!compositorRunning())
        return false;
    Display *d = display();
    const xcb_atom_t supported = atom(d->connection, "_NET_SUPPORTED");
    const xcb_atom_t hint = atom(d->connection, blurHint);
    if (supported == XCB_ATOM_NONE || hint == XCB_ATOM_NONE)
        return false;
    bool listed = false;
    // Window managers list a few hundred atoms; read the whole property in chunks.
    for (std::uint32_t offset = 0;;) {
        xcb_get_property_reply_t *reply = xcb_get_property_reply(
            d->connection, xcb_get_property(d->connection, 0, d->root, supported, XCB_ATOM_ATOM, offset, 256), nullptr);
        if (!reply)
            return false;
        const auto *values = static_cast<const xcb_atom_t *>(xcb_get_property_value(reply));
        const int count = reply->format == 32 ? xcb_get_property_value_length(reply) / int(sizeof(xcb_atom_t)) : 0;
        for (int i = 0; i < count && !listed; ++i)
            listed = values[i] == hint;
        // Offset and length count 32-bit units, so a list of 600 atoms is read at offsets 0, 256
        // and 512. The count test ends the loop when the property has another type or format:
        // bytes_after can then stay above zero while the offset would not advance.
        const bool more = reply->bytes_after > 0 && count > 0;
        std::free(reply);
        if (listed || !more)
            return listed;
        offset += std::uint32_t(count);
    }
}

bool windowExists(std::uint32_t window)
{
    // The server answers no geometry request for a window that is gone, which windowWidth reports
    // as -1.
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
    // Waits for the server's verdict, which the checked requests make available here instead of in
    // the event queue. A window destroyed meanwhile gives an error and so false; removing a hint
    // that was not set is no error and gives true.
    xcb_generic_error_t *error = xcb_request_check(d->connection, cookie);
    if (error) {
        std::free(error);
        return false;
    }
    return true;
}

} // namespace tavsys
