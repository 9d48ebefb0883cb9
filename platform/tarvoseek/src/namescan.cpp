#include "namescan.h"

#include "bytesearch.h"

#include <algorithm>
#include <atomic>

namespace tarvoseek {

namespace {

std::atomic<std::size_t> chunkBytes {512 * 1024};

// The entry whose span holds the byte offset, searched forward from a known earlier entry.
std::uint32_t entryAt(const std::uint32_t *offsets, std::uint32_t from, std::uint32_t end, std::size_t offset)
{
    std::uint32_t low = from;
    std::uint32_t step = 1;
    while (low + step < end && offsets[low + step] <= offset) {
        low += step;
        step *= 2;
    }
    std::uint32_t high = std::min(end, low + step);
    // offsets[low] <= offset < offsets[high] (or high == end)
    while (high - low > 1) {
        const std::uint32_t middle = low + (high - low) / 2;
        if (offsets[middle] <= offset)
            low = middle;
        else
            high = middle;
    }
    return low;
}

// Cuts the arena into chunks of whole names; bounds gets the first entry of each and the end.
void cutChunks(const NameIndex &index, std::vector<std::uint32_t> *bounds)
{
    const std::uint32_t *offsets = index.foldedOffsets();
    const std::uint32_t count = index.size();
    const std::size_t step = std::max<std::size_t>(1, chunkBytes.load());
    bounds->assign(1, 0);
    for (std::size_t target = step; target < offsets[count]; target += step) {
        const auto at = std::uint32_t(std::upper_bound(offsets, offsets + count + 1, target) - offsets - 1);
        if (at > bounds->back())
            bounds->push_back(at);
    }
    bounds->push_back(count);
}

// Calls hit(key) for every matching file of the chunk [begin, end).
template<typename Hit>
void scanChunk(const NameIndex &index, const NameQuery &query, std::uint32_t begin, std::uint32_t end, Hit &&hit)
{
    const std::vector<std::string> &words = query.words;
    // The longest word is likely the rarest: it drives the scan, the others are checked per hit.
    std::size_t lead = 0;
    for (std::size_t i = 1; i < words.size(); ++i) {
        if (words[i].size() > words[lead].size())
            lead = i;
    }
    const std::string &needle = words[lead];
    const std::string &first = words.front();
    const char *arena = index.foldedBytes();
    const std::uint32_t *offsets = index.foldedOffsets();
    const std::uint8_t wanted = query.kind == KindFilter::Document ? NameIndex::Document
        : query.kind == KindFilter::Picture                        ? NameIndex::Picture
                                                                   : 0;
    std::size_t position = offsets[begin];
    const std::size_t stop = offsets[end];
    std::uint32_t entry = begin;
    while (position < stop) {
        const char *found = findBytes(arena + position, stop - position, needle.data(), needle.size());
        if (!found)
            break;
        entry = entryAt(offsets, entry, end, std::size_t(found - arena));
        position = offsets[entry + 1];
        const std::uint8_t flags = index.flags(entry);
        if ((flags & NameIndex::Dead) || (wanted && !(flags & wanted)))
            continue;
        const std::string_view name = index.folded(entry);
        bool all = true;
        for (std::size_t i = 0; i < words.size() && all; ++i) {
            if (i != lead && name.find(words[i]) == std::string_view::npos)
                all = false;
        }
        if (!all)
            continue;
        // One word: the name starts with it exactly when its first match in the name is at the start.
        const bool startsWith = words.size() == 1 ? found == arena + offsets[entry] && needle.size() <= name.size()
                                                  : name.compare(0, first.size(), first) == 0;
        const bool laterGroup = !query.byDate && !startsWith;
        hit(hitKey(laterGroup, index.mtime(entry), entry));
    }
}

} // namespace

void setScanChunkBytes(std::size_t bytes)
{
    chunkBytes.store(bytes);
}

KindFilter kindFilterFromName(std::string_view type)
{
    if (type == "DOCUMENT FILE")
        return KindFilter::Document;
    if (type == "PICTURE FILE")
        return KindFilter::Picture;
    return KindFilter::All;
}

void scanNames(const NameIndex &index, const NameQuery &query, ScanPool &pool, ScanBuffers &buffers,
               std::vector<std::uint64_t> *keys)
{
    keys->clear();
    if (query.words.empty() || index.size() == 0)
        return;
    cutChunks(index, &buffers.bounds);
    const std::size_t chunks = buffers.bounds.size() - 1;
    if (buffers.found.size() < chunks)
        buffers.found.resize(chunks);
    pool.run(chunks, [&](std::size_t chunk) {
        std::vector<std::uint64_t> &out = buffers.found[chunk];
        out.clear();
        scanChunk(index, query, buffers.bounds[chunk], buffers.bounds[chunk + 1],
                  [&](std::uint64_t key) { out.push_back(key); });
    });
    std::size_t total = 0;
    for (std::size_t chunk = 0; chunk < chunks; ++chunk)
        total += buffers.found[chunk].size();
    keys->reserve(total);
    for (std::size_t chunk = 0; chunk < chunks; ++chunk)
        keys->insert(keys->end(), buffers.found[chunk].begin(), buffers.found[chunk].end());
}

std::size_t scanTopNames(const NameIndex &index, const NameQuery &query, ScanPool &pool, ScanBuffers &buffers,
                         std::size_t limit, std::vector<std::uint64_t> *keys)
{
    keys->clear();
    if (query.words.empty() || index.size() == 0 || limit == 0)
        return 0;
    cutChunks(index, &buffers.bounds);
    const std::size_t chunks = buffers.bounds.size() - 1;
    buffers.heaps.resize(chunks * limit);
    buffers.heapSizes.assign(chunks, 0);
    buffers.counts.assign(chunks, 0);
    pool.run(chunks, [&](std::size_t chunk) {
        std::uint64_t *heap = buffers.heaps.data() + chunk * limit;
        std::size_t size = 0;
        std::uint64_t count = 0;
        scanChunk(index, query, buffers.bounds[chunk], buffers.bounds[chunk + 1], [&](std::uint64_t key) {
            ++count;
            if (size < limit) {
                heap[size++] = key;
                std::push_heap(heap, heap + size);
            } else if (key < heap[0]) {
                std::pop_heap(heap, heap + size);
                heap[size - 1] = key;
                std::push_heap(heap, heap + size);
            }
        });
        buffers.heapSizes[chunk] = std::uint32_t(size);
        buffers.counts[chunk] = count;
    });
    std::size_t total = 0;
    for (std::size_t chunk = 0; chunk < chunks; ++chunk) {
        total += buffers.counts[chunk];
        const std::uint64_t *heap = buffers.heaps.data() + chunk * limit;
        keys->insert(keys->end(), heap, heap + buffers.heapSizes[chunk]);
    }
    const std::size_t kept = std::min(limit, keys->size());
    std::partial_sort(keys->begin(), keys->begin() + std::ptrdiff_t(kept), keys->end());
    keys->resize(kept);
    return total;
}

} // namespace tarvoseek
