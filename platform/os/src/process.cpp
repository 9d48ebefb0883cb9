#include "tavos/process.h"

#include <chrono>
#include <thread>
#include <unistd.h>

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
    if (terminateSeam()) {
        terminateSeam()(exitCode);
        return;
    }
    ::_exit(exitCode);
}

void setTerminateSeam(std::function<void(int)> seam)
{
    terminateSeam() = std::move(seam);
}

} // namespace tavos
