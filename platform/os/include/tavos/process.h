#pragma once

#include <functional>

namespace tavos {

void sleepMs(unsigned milliseconds);
// Replaces sleepMs for tests; an empty function restores the real sleep.
void setSleepSeam(std::function<void(unsigned)> seam);

// Ends the own process at once with the code: no destructor and no exit handler runs. With a seam
// set (tests), the seam is called instead and the call returns.
void terminateCurrentProcess(int exitCode);
void setTerminateSeam(std::function<void(int)> seam);
// Has terminateCurrentProcess run the function before it ends the process: for output still on its
// way to a file, which no exit handler would write. The latest added runs first.
void runBeforeTermination(void (*function)());

} // namespace tavos
