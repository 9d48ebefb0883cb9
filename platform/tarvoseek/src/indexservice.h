#pragma once

#include "crawler.h"
#include "indexlock.h"
#include "nameindex.h"
#include "scanpool.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace tarvoseek {

// Owns the name index and keeps it current. One thread builds it and then applies the file
// system's change notices; it is the only writer, reads without a lock and takes the write lock
// only for the short moment it changes the index. Queries hold the read lock while they scan, so
// they never wait for a folder to be read.
class IndexService
{
public:
    struct Options
    {
        std::vector<std::string> roots;
        std::vector<std::string> excluded;
        // Folders without a watch and roots that are missing are looked at again this often.
        int rescanIntervalMs = 30000;
        unsigned crawlThreads = 0; // 0: one per processor, at most 16
        unsigned scanThreads = 0; // 0: one per processor, at most 8
        // Watches this service may hold (0: as many as the system allows).
        long long watchLimit = 0;
    };

    explicit IndexService(Options options);
    ~IndexService();
    IndexService(const IndexService &) = delete;
    IndexService &operator=(const IndexService &) = delete;

    void start();
    // Whether the first index is built; waits at most timeoutMs (negative: without limit).
    bool waitReady(int timeoutMs);

    // The index may be read only while the read lock is held.
    std::shared_lock<IndexLock> readLock() const { return std::shared_lock<IndexLock>(lock); }
    const NameIndex &index() const { return *current; }
    // Changes whenever entry ids change meaning (a rebuild or a compaction).
    std::uint64_t generation() const { return generationCount.load(); }
    ScanPool &scanPool() { return *pool; }

    // Paths cleaned and made absolute, nested roots dropped.
    static std::vector<std::string> normalizedRoots(const std::vector<std::string> &roots);

private:
    void run();
    void build();
    void processEvents(const char *buffer, std::size_t size);
    void reconcile(std::uint32_t folder, const std::string &name, bool recrawl);
    void reconcileFolder(std::uint32_t folder, const std::vector<std::uint32_t> &children);
    void removeEntry(std::uint32_t id);
    void mergeCrawl(Crawler::Result &&result, std::uint32_t parent);
    void periodic();
    void compactIfNeeded();
    std::uint32_t rootEntry(const std::string &path) const;
    // A crawler that may add watches up to the limit, counting those held already unless fresh.
    Crawler crawler(bool fresh) const;

    Options options;
    std::vector<std::string> roots;
    std::unordered_set<std::string> excluded;
    mutable IndexLock lock;
    std::unique_ptr<NameIndex> current;
    std::atomic<std::uint64_t> generationCount {0};
    std::unique_ptr<ScanPool> pool;
    std::unordered_map<int, std::uint32_t> watches;
    int inotifyFd = -1;
    int stopPipe[2] = {-1, -1};
    std::thread thread;
    std::mutex readyMutex;
    std::condition_variable readyChanged;
    bool ready = false;
};

} // namespace tarvoseek
