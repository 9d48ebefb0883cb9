/*
 * Sleeps and ends the process, each through a replacement function when one is set.
 * terminateCurrentProcess runs the functions registered with runBeforeTermination, newest first,
 * and then leaves through _exit, which skips atexit handlers and the destructors of static
 * objects, so clean-up that must happen belongs in a registered function.
 */
#include "tavos/process.h"

#include <chrono>
#include <mutex>
#include <thread>
#include <unistd.h>
#include <vector>

namespace tavos {

namespace {

std::function<void(unsigned)> &sleepSeam()
{
    static std::function<void(unsigned)> seam;
    return seam;
}

std::function<void(int)> &terminateSeam()
{
    static std::function<void(int)> seam;
    return seam;
}

std::mutex beforeTerminationMutex;

std::vector<void (*)()> &beforeTermination()
{
    static std::vector<void (*)()> functions;
    return functions;
}

} // namespace

void sleepMs(unsigned milliseconds)
{
    if (sleepSeam()) {
        sleepSeam()(milliseconds);
        return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

void setSleepSeam(std::function<void(unsigned)> seam)
{
    sleepSeam() = std::move(seam);
}

void terminateCurrentProcess(int exitCode)
{
    {
        const std::lock_guard<std::mutex> lock(beforeTerminationMutex);
        // The lock is held throughout, so a function run here must not call runBeforeTermination,
        // which takes the same mutex.
        for (auto it = beforeTermination().crbegin(); it != beforeTermination().crend(); ++it)
            (*it)();
    }
    if (terminateSeam()) {
        terminateSeam()(exitCode);
        return;
    }
    ::_exit(exitCode);
}

void runBeforeTermination(void (*function)())
{
    const std::lock_guard<std::mutex> lock(beforeTerminationMutex);
    beforeTermination().push_back(function);
}

void setTerminateSeam(std::function<void(int)> seam)
{
    terminateSeam() = std::move(seam);
}

} // namespace tavos
