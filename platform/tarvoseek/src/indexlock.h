#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace tarvoseek {

// A reader-writer lock that is fair to both sides: a writer that waits keeps new readers out, so
// a stream of overlapping queries cannot hold an update back, and the readers that waited for a
// writer go in when it leaves, before that writer or another may take the lock again. Not
// recursive: a reader that asks again while a writer waits would wait for itself.
class IndexLock
{
public:
    void lock();
    void unlock();
    void lock_shared();
    void unlock_shared();

private:
    std::mutex mutex;
    std::condition_variable readersMayEnter;
    std::condition_variable writerMayEnter;
    int readers = 0;
    int readersWaiting = 0;
    // Readers let in by the last writer's release that have not entered yet.
    int readersAdmitted = 0;
    int writersWaiting = 0;
    bool writer = false;
    std::uint64_t releases = 0;
};

} // namespace tarvoseek
