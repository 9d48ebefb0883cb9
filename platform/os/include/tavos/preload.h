#pragma once

namespace tavos {

// What a start needs only once it lays out its first text is set up on threads of their own while
// the start connects to the display and builds its objects. The toolkit guards what they fill: a
// first text laid out meanwhile waits for the font database, not for the rest.

// Reads the system's font configuration, which takes a few milliseconds. Begin only once the
// settings it depends on are in place (FONTCONFIG_FILE).
void preloadFontConfiguration();
// Fills the toolkit's font database with the installed fonts, which the first text looked up would
// otherwise do. Begin only once the application object has set up its platform.
void preloadFontDatabase();
// Connects to the session bus, which the accessibility bridge asks for at the first widget text.
// Only where the session names its bus: starting one would fork from this thread while the others
// allocate, which a child cannot survive under every allocator. Begin once the application object
// exists.
void preloadSessionBus();
// Waits for what was begun above; returns at once when nothing runs. Call before what they fill
// goes: at the end of the application object.
void awaitPreloads();

} // namespace tavos
