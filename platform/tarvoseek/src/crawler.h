#pragma once

#include "nameindex.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_set>
#include <utility>
#include <vector>

namespace tarvoseek {

// Reads folder trees into a new index on a pool of threads that stays for the life of the
// service. Each thread keeps what it reads to itself and takes its next folder from its own
// queue, else from another's; the parts are merged into one index when the crawl is over. A
// crawl of a folder without subfolders runs on the calling thread alone. Each folder gets its
// inotify watch before it is read, so that no change after the read is missed.
class Crawler
{
public:
    struct Root
    {
        std::string path; // where it is on disk
        std::string name; // its entry's name: the full path for a root of the service
    };
    struct Result
    {
        NameIndex index;
        std::vector<std::pair<int, std::uint32_t>> watches; // watch descriptor, folder entry
    };

    // Names that start with "." are skipped unless indexHidden.
    Crawler(const std::unordered_set<std::string> &excluded, int inotifyFd, unsigned threads, bool indexHidden);
    ~Crawler();
    Crawler(const Crawler &) = delete;
    Crawler &operator=(const Crawler &) = delete;

    // Roots that are no folder, or cannot be read, give no entry (or an entry without children).
    // At most watchBudget folders get a watch (negative: as many as the system allows); the
    // others are marked Unwatched. One crawl at a time.
    Result crawl(const std::vector<Root> &roots, long long watchBudget = -1);

    // Whether a name is skipped as hidden.
    bool skips(std::string_view name) const { return !indexHidden && !name.empty() && name[0] == '.'; }

    static std::uint32_t watchMask();
    static std::uint32_t clampTime(long long seconds);
    // The kind flags of a file by its folded name.
    static std::uint8_t kindFlags(std::string_view folded);
    static std::string joinPath(const std::string &folder, std::string_view name);

private:
    struct Task;
    struct Part;

    void helper(std::size_t slot);
    void work(std::size_t slot);
    bool take(std::size_t slot, Task *task);
    void give(std::size_t slot, Task &&task);
    void visit(std::size_t slot, const Task &task);
    Result merge(std::size_t rootCount);

    const std::unordered_set<std::string> &excluded;
    const int inotifyFd;
    const bool indexHidden;
    std::vector<std::unique_ptr<Part>> parts;
    std::vector<std::thread> helpers;

    std::atomic<long long> budget {-1};
    bool limited = false;
    // Folders given to a queue and not yet read; and how many wait in the queues.
    std::atomic<std::size_t> outstanding {0};
    std::atomic<std::size_t> queued {0};
    std::atomic<bool> helpersCalled {false};

    std::mutex poolMutex;
    std::condition_variable poolWake;
    std::condition_variable helpersDone;
    std::uint64_t calls = 0;
    unsigned busyHelpers = 0;
    bool stopping = false;

    std::mutex idleMutex;
    std::condition_variable idleWake;
    std::atomic<int> sleepers {0};
};

} // namespace tarvoseek
