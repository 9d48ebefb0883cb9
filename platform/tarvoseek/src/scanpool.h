#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace tarvoseek {

// A few threads that stay ready for the name scans, so that a query pays no thread start.
class ScanPool
{
public:
    explicit ScanPool(unsigned threads);
    ~ScanPool();
    ScanPool(const ScanPool &) = delete;
    ScanPool &operator=(const ScanPool &) = delete;

    // Runs task(i) for every i below count, on the pool and the calling thread; returns when all
    // are done. One job runs at a time.
    void run(std::size_t count, const std::function<void(std::size_t)> &task);
    unsigned threadCount() const { return unsigned(threads.size()) + 1; }

private:
    void work();
    void drain(const std::function<void(std::size_t)> *work, std::size_t count);

    std::mutex jobMutex;
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable finished;
    const std::function<void(std::size_t)> *task = nullptr;
    std::size_t taskCount = 0;
    std::atomic<std::size_t> next {0};
    unsigned running = 0;
    unsigned long long job = 0;
    bool stopping = false;
    std::vector<std::thread> threads;
};

} // namespace tarvoseek
