#pragma once

#include <functional>
#include <future>
#include <thread>

class QFont;

namespace tavos {

// A thread for work that the start hands off, placed off the CPU of the thread that starts it: the
// scheduler queues a new thread beside its parent, and behind a busy start it waits there until the
// load balancer moves it, 2-3 ms on a virtual machine. It stays off that CPU for its life, which
// suits the short work of a start.
std::thread startThread(std::function<void()> work);

// What a start needs only once it lays out its first text is set up on threads of their own while
// the start connects to the display and builds its objects. The toolkit guards what they fill: a
// first text laid out meanwhile waits for the font database, not for the rest.

// Reads the system's font configuration, which takes a few milliseconds. Begin only once the
// settings it depends on are in place (FONTCONFIG_FILE).
void preloadFontConfiguration();
// Fills the toolkit's font database with the installed fonts, which the first text looked up would
// otherwise do, and then lays out a line in the font of the first text: on the configuration's
// thread where that was begun, which then waits for this call, so begin it as soon as the
// application object has set up its platform.
void preloadFontDatabase(const QFont &firstText);
// Connects to the session bus, which the accessibility bridge asks for at the first widget text.
// Where the session names no bus, the bus library starts one, which takes some 10 ms: the launcher
// is forked from the toolkit's bus thread whoever asks first, so beginning here, before the
// application object, changes only when. Begin before the application object connects to the
// display, whose 15-20 ms it overlaps.
void preloadSessionBus();
// Runs work on a thread of startThread's, joined by awaitPreloads; ready once the work is done.
std::shared_future<void> preload(std::function<void()> work);
// Waits for what was begun above; returns at once when nothing runs. Call before what they fill
// goes: at the end of the application object.
void awaitPreloads();

} // namespace tavos
