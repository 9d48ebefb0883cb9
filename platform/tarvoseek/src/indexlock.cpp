/*
 * Keeps all counters under one mutex that is held only briefly, and passes the lock between
 * waiting readers and writers through two condition variables.
 */
#include "indexlock.h"

namespace tarvoseek {

void IndexLock::lock()
{
    std::unique_lock<std::mutex> guard(mutex);
    ++writersWaiting;
    writerMayEnter.wait(guard, [this] { return !writer && readers == 0 && readersAdmitted == 0; });
    --writersWaiting;
    writer = true;
}

void IndexLock::unlock()
{
    std::lock_guard<std::mutex> guard(mutex);
    writer = false;
    if (readersWaiting > 0) {
        // With three readers waiting this becomes 3, and lock() stays shut until each of them has
        // entered and counted it down.
        readersAdmitted = readersWaiting;
        ++releases;
        readersMayEnter.notify_all();
    } else {
        writerMayEnter.notify_one();
    }
}

void IndexLock::lock_shared()
{
    std::unique_lock<std::mutex> guard(mutex);
    if (writer || writersWaiting > 0) {
        const std::uint64_t seen = releases;
        ++readersWaiting;
        readersMayEnter.wait(guard, [&] { return releases != seen; });
        --readersWaiting;
        --readersAdmitted;
    }
    ++readers;
}

void IndexLock::unlock_shared()
{
    std::lock_guard<std::mutex> guard(mutex);
    if (--readers == 0 && readersAdmitted == 0)
        writerMayEnter.notify_one();
}

} // namespace tarvoseek
