#pragma once

#include <functional>
#include <future>

class QFont;

namespace tavos {

// Work that the start hands off runs on threads kept for the process, in the order handed: what the
// window will wait for on two (preload), what nothing waits for at once, such as writes to disk, on
// one, each piece after the one before (runInBackground). A thread of its own for each piece would
// cost its start, and more: starting a thread takes the loader's lock, which a thread loading a
// library (an image plug-in, the search client) holds for a millisecond or more, so the window's
// thread would wait there. All are begun together, off the caller's CPU, by preloadSessionBus's
// thread or else with the first piece handed. Each future is ready once its work is done; work that
// waits for a later piece may wait forever.
std::shared_future<void> runInBackground(std::function<void()> work);

// What a start needs only once it lays out its first text is set up on threads of their own while
// the start connects to the display and builds its objects. The toolkit guards what they fill: a
// first text laid out meanwhile waits for the font database, not for the rest.

// Reads the system's font configuration, which takes a few milliseconds, and then fills the
// toolkit's font database with the installed fonts as soon as an application object has set up its
// platform, while the rest of that object is built. Begin only once the settings it depends on are
// in place (FONTCONFIG_FILE), and before the application object.
void preloadFontConfiguration();
// Fills the toolkit's font database, which the first text looked up would otherwise do, and then
// lays out a line in the font of the first text: on the configuration's thread where that was
// begun, which then waits for this call, so make it as soon as the application object is there.
void preloadFontDatabase(const QFont &firstText);
// Connects to the session bus, which the accessibility bridge asks for at the first widget text.
// Where the session names no bus, the bus library runs D-Bus's launcher, which gives the bus it
// keeps on the display or starts one (some 10 ms): forked from the toolkit's bus thread, it holds
// the window's thread up for a millisecond or more, so the display's bus is named first
// (nameDisplaySessionBus). Begin before any other thread of the process runs, which it lets read
// the environment, and before the application object connects to the display, whose 15-20 ms the
// connection overlaps.
void preloadSessionBus();
// Where the session names no bus (DBUS_SESSION_BUS_ADDRESS, or the user's bus in the runtime
// folder) and D-Bus's launcher keeps one on the display for this user, sets its address as the
// session's, which the bus library then connects to without the launcher; true when it did. Sets
// the environment: call while no other thread runs.
bool nameDisplaySessionBus();
// Runs work on one of the two preloading threads; awaitPreloads waits for it.
std::shared_future<void> preload(std::function<void()> work);
// Waits for what was begun above; returns at once when nothing runs. Call before what they fill
// goes: at the end of the application object.
void awaitPreloads();

} // namespace tavos
