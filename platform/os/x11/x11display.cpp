#include "x11display.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <utility>

namespace tavx11 {

// One connection of our own for the life of the process; window ids are server-wide.
Display *display()
{
    static Display current;
    static std::once_flag opened;
    std::call_once(opened, [] {
        const char *name = std::getenv("DISPLAY");
        if (!name || !*name)
            return;
        int screenNumber = 0;
        xcb_connection_t *connection = xcb_connect(name, &screenNumber);
        if (xcb_connection_has_error(connection)) {
            xcb_disconnect(connection);
            return;
        }
        xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection));
        for (int i = 0; i < screenNumber && it.rem; ++i)
            xcb_screen_next(&it);
        if (!it.rem) {
            xcb_disconnect(connection);
            return;
        }
        current.connection = connection;
        current.screen = screenNumber;
        current.root = it.data->root;
    });
    if (!current.connection || xcb_connection_has_error(current.connection))
        return nullptr;
    return &current;
}

xcb_atom_t atom(xcb_connection_t *connection, const char *name)
{
    // An atom lasts as long as the server: each name is asked once per connection, not at each of
    // the window's calls (each a round trip).
    static std::mutex mutex;
    static auto *known = new std::map<std::pair<xcb_connection_t *, std::string>, xcb_atom_t>;
    std::pair<xcb_connection_t *, std::string> key(connection, name);
    {
        const std::lock_guard<std::mutex> lock(mutex);
        const auto found = known->find(key);
        if (found != known->end())
            return found->second;
    }
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, std::uint16_t(std::strlen(name)), name), nullptr);
    if (!reply)
        return XCB_ATOM_NONE;
    const xcb_atom_t result = reply->atom;
    std::free(reply);
    const std::lock_guard<std::mutex> lock(mutex);
    known->emplace(std::move(key), result);
    return result;
}

} // namespace tavx11
