/*
 * Turns SIGTERM, SIGHUP and SIGINT into bytes on a pipe, so that the program can react outside the
 * signal handler. terminationRequestDescriptor() has to run first: it creates the pipe and
 * installs the handlers, and takeTerminationRequests() then drains it. Apart from that, one
 * replaceable exit handler is run through atexit.
 */
#include "tavos/termination.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>

namespace tavos {

namespace {

std::atomic<int> writeEnd {-1};
int readEnd = -1;
std::atomic<void (*)()> exitHandler {nullptr};

void onTerminationSignal(int signalNumber)
{
    // The write may change errno, which the interrupted code could be about to read.
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    const int fd = writeEnd.load();
    // A full pipe already holds a request; losing this one changes nothing.
    if (fd >= 0) {
        const ssize_t written = ::write(fd, &byte, 1);
        (void)written;
    }
    errno = saved;
}

void runExitHandler()
{
    // The exchange empties the slot, so a handler that was set runs at most once.
    if (void (*handler)() = exitHandler.exchange(nullptr))
        handler();
}

} // namespace

int terminationRequestDescriptor()
{
    static std::once_flag installed;
    std::call_once(installed, [] {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
            return;
        readEnd = fds[0];
        writeEnd = fds[1];
        struct sigaction action = {};
        action.sa_handler = onTerminationSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        for (int signalNumber : {SIGTERM, SIGHUP, SIGINT})
            ::sigaction(signalNumber, &action, nullptr);
    });
    return readEnd;
}

int takeTerminationRequests()
{
    if (readEnd < 0)
        return 0;
    int count = 0;
    unsigned char buffer[64];
    ssize_t got;
    // Each byte is one signal: three waiting bytes return 3. The read end does not block, so an
    // empty pipe ends the loop.
    while ((got = ::read(readEnd, buffer, sizeof buffer)) > 0)
        count += int(got);
    return count;
}

void setProcessExitHandler(void (*handler)())
{
    static std::once_flag registered;
    exitHandler = handler;
    std::call_once(registered, [] { std::atexit(runExitHandler); });
}

} // namespace tavos
