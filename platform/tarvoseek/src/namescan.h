#pragma once

#include "nameindex.h"
#include "scanpool.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tarvoseek {

enum class KindFilter { All, Document, Picture };

// "ALL FILE" and "DESKTOP" (narrowed by the caller) take every file.
KindFilter kindFilterFromName(std::string_view type);

// A hit's sort key: the group (names that start with the first word come first), then newest
// first, then the entry id, so that the order is total and the id can be read back.
inline std::uint64_t hitKey(bool laterGroup, std::uint32_t mtime, std::uint32_t id)
{
    return (std::uint64_t(laterGroup) << 63) | (std::uint64_t(0xffffffffu - mtime) << 31) | id;
}
inline std::uint32_t hitId(std::uint64_t key)
{
    return std::uint32_t(key & 0x7fffffffu);
}

struct NameQuery
{
    std::vector<std::string> words;
    KindFilter kind = KindFilter::All;
    // Newest first over all hits, without the group of names that start with the first word.
    bool byDate = false;
};

// What a scan keeps between queries, so that repeated searches allocate nothing.
struct ScanBuffers
{
    std::vector<std::uint32_t> bounds;
    std::vector<std::uint64_t> kept; // per chunk, room for the smallest keys met so far
    std::vector<std::uint32_t> keptSizes;
    std::vector<std::uint64_t> counts;
    std::vector<std::vector<std::uint64_t>> found; // per chunk, every key
};

// The keys of every file whose folded name holds every word, in no particular order.
void scanNames(const NameIndex &index, const NameQuery &query, ScanPool &pool, ScanBuffers &buffers,
               std::vector<std::uint64_t> *keys);

// The number of hits and the first `limit` of their keys in order, without ordering the rest.
std::size_t scanTopNames(const NameIndex &index, const NameQuery &query, ScanPool &pool, ScanBuffers &buffers,
                         std::size_t limit, std::vector<std::uint64_t> *keys);

// How many bytes of the name arena one scan task takes; small values let a test cover the
// merging of many chunks on a small tree.
void setScanChunkBytes(std::size_t bytes);

} // namespace tarvoseek
