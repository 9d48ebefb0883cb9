#pragma once

#include "nameindex.h"

#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

namespace tarvoseek {

// Reads folder trees into a new index, several folders at a time. Each folder gets its inotify
// watch before it is read, so that no change after the read is missed.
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

    // At most watchBudget folders get a watch (negative: as many as the system allows); the others
    // are marked Unwatched.
    Crawler(const std::unordered_set<std::string> &excluded, int inotifyFd, unsigned threads,
            long long watchBudget = -1);

    // Roots that are no folder, or cannot be read, give no entry (or an entry without children).
    Result crawl(const std::vector<Root> &roots) const;

    static std::uint32_t watchMask();
    static std::uint32_t clampTime(long long seconds);
    // The kind flags of a file by its folded name.
    static std::uint8_t kindFlags(std::string_view folded);
    static std::string joinPath(const std::string &folder, std::string_view name);

private:
    const std::unordered_set<std::string> &excluded;
    int inotifyFd;
    unsigned threads;
    long long watchBudget;
};

} // namespace tarvoseek
