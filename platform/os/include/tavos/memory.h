#pragma once

#include <functional>

namespace tavos {

// Gives the process's free heap pages back to the system, as far as it can. The result is not
// reported: the system decides what it takes.
void trimWorkingSet();
// Replaces the trim for tests; an empty function restores it.
void setTrimWorkingSetSeam(std::function<void()> seam);

} // namespace tavos
