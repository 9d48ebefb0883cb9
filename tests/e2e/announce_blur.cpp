// Adds the blur hint to the root window's _NET_SUPPORTED list, keeping what the window manager put
// there, as a compositor that blurs behind windows announces it. For the whole-process tests.

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Passing 0 for only_if_exists makes the server create an unknown name; a failed request gives
// XCB_ATOM_NONE.
xcb_atom_t intern(xcb_connection_t *connection, const char *name)
{
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, std::uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    // The caller owns xcb replies, and free() accepts the null of a failed request.
    std::free(reply);
    return atom;
}

} // namespace

int main()
{
    xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    // xcb_connect() returns an object even on failure, so the error state has to be asked for.
    if (xcb_connection_has_error(connection)) {
        std::fprintf(stderr, "announce_blur: no X display\n");
        return 1;
    }
    // The iterator starts at the first screen, so only that screen's root is changed.
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const xcb_atom_t supported = intern(connection, "_NET_SUPPORTED");
    const xcb_atom_t hint = intern(connection, "_KDE_NET_WM_BLUR_BEHIND_REGION");
    std::vector<xcb_atom_t> atoms;
    // The length counts 32-bit units, so up to 4096 atoms are read.
    xcb_get_property_reply_t *reply = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, root, supported, XCB_ATOM_ATOM, 0, 4096), nullptr);
    // A property that does not exist has format 0, which leaves the list empty.
    if (reply && reply->format == 32) {
        const auto *values = static_cast<const xcb_atom_t *>(xcb_get_property_value(reply));
        // The value length is in bytes: 12 bytes make 3 atoms.
        atoms.assign(values, values + xcb_get_property_value_length(reply) / int(sizeof(xcb_atom_t)));
    }
    std::free(reply);
    bool listed = false;
    for (const xcb_atom_t atom : atoms)
        listed = listed || atom == hint;
    if (!listed)
        atoms.push_back(hint);
    // Waiting for the check makes sure the server has handled the change before the connection
    // closes; a null result means success.
    xcb_generic_error_t *error
        = xcb_request_check(connection,
                            xcb_change_property_checked(connection, XCB_PROP_MODE_REPLACE, root, supported,
                                                        XCB_ATOM_ATOM, 32, std::uint32_t(atoms.size()), atoms.data()));
    std::free(error);
    xcb_disconnect(connection);
    return error ? 1 : 0;
}
