#pragma once

#include "crawler.h"
#include "indexlock.h"
#include "nameindex.h"
#include "scanpool.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <sys/stat.h>
#include <sys/types.h>

namespace tarvoseek {

// Owns the name index and keeps it current. One thread builds it and then applies the file
// system's change notices; it is the only writer, reads without a lock and takes the write lock
// only while it changes the index, a few milliseconds at a time, so that queries waiting for it
// go in between. Queries hold the read lock while they scan, so they never wait for a folder to
// be read.
class IndexService
{
public:
    struct Options
    {
        std::vector<std::string> roots;
        std::vector<std::string> excluded;
        // Names that start with "." (hidden files and folders) are indexed only when set.
        bool indexHidden = false;
        // Folders without a watch and roots that are missing are looked at again this often.
        int rescanIntervalMs = 30000;
        unsigned crawlThreads = 0; // 0: one per processor, at most 4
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

    // Test seams for a lost queue of change notices: holdNotices() returns once the service has
    // stopped reading notices; loseHeldNotices() makes it throw away what queued up meanwhile
    // and handle that as the kernel's report of an overflow, and returns once it has.
    void holdNotices();
    void loseHeldNotices();

    // Paths cleaned and made absolute, nested roots dropped.
    static std::vector<std::string> normalizedRoots(const std::vector<std::string> &roots);

private:
    struct Root
    {
        std::string path;
        std::string name; // the last part of the path
        dev_t device = 0; // of the folder that was indexed at the path
        ino_t inode = 0;
    };

    void run();
    // The reader thread takes the kernel's change notices as they come, so that its small queue
    // does not overflow while the index thread applies a burst; takeNotices() hands them over
    // and tells whether some were lost all the same.
    void readNotices();
    bool takeNotices(std::deque<std::string> *chunks);
    void control(char command);
    void build();
    void processEvents(const char *buffer, std::size_t size);
    void processLostNotices();
    // Brings the folder's entry of that name in line with the disk; the caller may have looked
    // at the disk already (known null: nothing there).
    void reconcile(std::uint32_t folder, const std::string &name, bool recrawl, const struct stat *known = nullptr,
                   bool looked = false);
    void reconcileFolder(std::uint32_t folder);
    void removeEntry(std::uint32_t id);
    void mergeCrawl(Crawler::Result &&result, std::uint32_t parent);
    void periodic();
    void compactIfNeeded();
    // Drops the entries of every root whose path no longer leads to the folder that was indexed.
    void checkRoots();
    // Reads a root that is not in the index and is a folder now.
    void findRoot(Root &root);
    void watchAncestors(const Root &root);
    std::uint32_t rootEntry(const std::string &path) const;
    long long watchBudget(bool fresh) const;
    void recordWatch(int wd, std::uint32_t folder);
    void dropWatch(std::uint32_t folder);
    void dropStaleWatches();
    // Makes sure the index can take this much without copying its arrays under the lock.
    void makeRoom(std::size_t entries, std::size_t foldedBytes, std::size_t nameBytes);
    // The writer's hold on the lock: taken when needed, given up to waiting queries after a
    // few milliseconds and before anything slow.
    void beginWrite();
    void endWrite();

    Options options;
    std::vector<Root> roots;
    std::unordered_set<std::string> rootNames;
    std::unordered_set<std::string> excluded;
    mutable IndexLock lock;
    std::unique_lock<IndexLock> writing {lock, std::defer_lock};
    std::chrono::steady_clock::time_point writingSince;
    std::unique_ptr<NameIndex> current;
    std::atomic<std::uint64_t> generationCount {0};
    std::unique_ptr<ScanPool> pool;
    std::unique_ptr<Crawler> crawler;
    std::unordered_map<int, std::uint32_t> watches;
    std::unordered_map<std::uint32_t, int> watchOfFolder;
    std::vector<int> staleWatches;
    // Watches on the folders above the roots, which tell when a root's path may lead elsewhere.
    std::unordered_set<int> ancestorWatches;
    int inotifyFd = -1;
    int controlPipe[2] = {-1, -1};
    int noticePipe[2] = {-1, -1};
    int readerStopPipe[2] = {-1, -1};
    std::thread noticeThread;
    std::mutex noticeMutex;
    std::deque<std::string> noticeChunks;
    std::size_t queuedNoticeBytes = 0;
    bool noticesOverflowed = false;
    bool noticeSignalled = false;
    bool noticesHeld = false;
    std::thread thread;
    std::mutex readyMutex;
    std::condition_variable readyChanged;
    bool ready = false;
    std::uint64_t controlsDone = 0;
};

} // namespace tarvoseek
