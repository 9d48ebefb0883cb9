#pragma once

#include "indexservice.h"
#include "namescan.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tarvoseek {

// One client's current result set: the hits of its last search, narrowed and reordered by the
// requests that followed. The set holds entry ids; when the ids change meaning (a rebuild or a
// compaction of the index) the set is made again from the same requests. A search keeps only
// its count and its first hits in order; every hit is listed when a deeper page or a folder
// filter asks for it.
class SearchSession
{
public:
    struct Hit
    {
        std::string name;
        std::string folder;
        std::int64_t size = 0;
        std::int64_t fileTime = 0; // Windows file time
    };

    explicit SearchSession(IndexService &service);

    void search(std::string_view text, std::string_view fileType);
    int count();
    // The count when it is known without a look at the index: the index has not changed its ids
    // since the last search. The caller answers for the session as count() would.
    bool knownCount(int *count) const;
    std::vector<Hit> results(int index, int range);
    bool sortByDate();
    // Keeps the hits in the folder or below it; false (and no hits) when the folder is not indexed.
    bool filterPath(std::string_view folder);

    static std::int64_t toFileTime(std::uint32_t unixSeconds);

    // How many hits in order a search keeps before every hit is listed.
    static constexpr std::size_t firstHits = 256;

private:
    // The hit count as the protocol carries it.
    int clampedCount() const;
    void refresh();
    void scan();
    void scanAll();
    bool applyFilter();
    void applySort();
    void sortUpTo(std::size_t end);

    IndexService &service;
    NameQuery query;
    std::string filterFolder;
    bool filtered = false;
    std::uint64_t generation = 0;
    ScanBuffers buffers;
    // Every hit when listed, else the first ones in order out of hitCount.
    bool listed = false;
    std::size_t hitCount = 0;
    std::vector<std::uint64_t> keys;
    std::size_t sorted = 0;
};

} // namespace tarvoseek
