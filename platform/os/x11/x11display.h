#pragma once

// The X connection the os layer and its stand-in system libraries each keep for the life of their
// process. Internal: built into each binary that needs it, never exported from one.

#include <xcb/xcb.h>

namespace tavx11 {

struct Display
{
    xcb_connection_t *connection = nullptr;
    int screen = 0;
    xcb_window_t root = 0;
};

// The connection opened on first use from DISPLAY, or null when there is no usable server.
Display *display();

// The atom of the given name, or XCB_ATOM_NONE when the server does not answer.
xcb_atom_t atom(xcb_connection_t *connection, const char *name);

} // namespace tavx11
