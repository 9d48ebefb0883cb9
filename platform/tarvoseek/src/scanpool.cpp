#include "scanpool.h"

#include <pthread.h>

namespace tarvoseek {

ScanPool::ScanPool(unsigned count)
{
    for (unsigned i = 1; i < count; ++i)
        threads.emplace_back([this] {
            ::pthread_setname_np(::pthread_self(), "tarvoseek-scan");
            work();
        });
}

ScanPool::~ScanPool()
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        stopping = true;
    }
    wake.notify_all();
    for (std::thread &thread : threads)
        thread.join();
}

void ScanPool::drain(const std::function<void(std::size_t)> *work, std::size_t count)
{
    for (;;) {
        const std::size_t i = next.fetch_add(1);
        if (i >= count)
            break;
        (*work)(i);
    }
}

void ScanPool::work()
{
    unsigned long long seen = 0;
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
        wake.wait(lock, [&] { return stopping || job != seen; });
        if (stopping)
            return;
        seen = job;
        // A job that ended before this thread woke is left alone: its counter is already the next
        // job's, or soon will be.
        if (!task)
            continue;
        // Taken under the lock: the job cannot end before this thread has left it.
        const auto *current = task;
        const std::size_t count = taskCount;
        ++running;
        lock.unlock();
        drain(current, count);
        lock.lock();
        if (--running == 0)
            finished.notify_all();
    }
}

void ScanPool::run(std::size_t count, const std::function<void(std::size_t)> &work)
{
    if (count == 0)
        return;
    std::lock_guard<std::mutex> one(jobMutex);
    if (threads.empty() || count == 1) {
        for (std::size_t i = 0; i < count; ++i)
            work(i);
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        task = &work;
        taskCount = count;
        next.store(0);
        ++job;
        ++running;
    }
    wake.notify_all();
    drain(&work, count);
    std::unique_lock<std::mutex> lock(mutex);
    --running;
    finished.wait(lock, [&] { return running == 0; });
    task = nullptr;
    taskCount = 0;
}

} // namespace tarvoseek
