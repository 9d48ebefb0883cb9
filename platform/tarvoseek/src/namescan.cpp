#include "namescan.h"

#include "bytesearch.h"

#include <algorithm>
#include <atomic>

namespace tarvoseek {

namespace {

std::atomic<std::size_t> chunkBytes {512 * 1024};

// Keys a chunk holds before it narrows them down to the limit.
std::size_t keptRoom(std::size_t limit)
{
    return 4 * limit;
}

// The entry whose span holds the byte offset, searched forward from a known earlier entry
// (offsets[from] <= offset): a few entries at a time without a branch per entry, as hits of a
// common word lie close together, then by doubling steps and halving.
std::uint32_t entryAt(const std::uint32_t *offsets, std::uint32_t from, std::uint32_t end, std::size_t offset)
{
    const auto target = std::uint32_t(offset);
    std::uint32_t low = from;
    for (int block = 0; block < 4 && low + 8 < end; ++block) {
        const std::uint32_t *next = offsets + low + 1;
        std::uint32_t below = 0;
        for (int i = 0; i < 8; ++i)
            below += next[i] <= target ? 1u : 0u;
        if (below < 8)
            return low + below;
        low += 8;
    }
    std::uint32_t step = 1;
    while (low + step < end && offsets[low + step] <= target) {
        low += step;
        step *= 2;
    }
    std::uint32_t high = std::min(end, low + step);
    // offsets[low] <= offset < offsets[high] (or high == end)
    while (high - low > 1) {
        const std::uint32_t middle = low + (high - low) / 2;
        if (offsets[middle] <= target)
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
    const std::uint8_t *flagTable = index.flagTable();
    const std::uint32_t *mtimes = index.mtimeTable();
    const std::uint8_t wanted = query.kind == KindFilter::Document ? NameIndex::Document
        : query.kind == KindFilter::Picture                        ? NameIndex::Picture
                                                                   : 0;
    const bool oneWord = words.size() == 1;
    std::size_t position = offsets[begin];
    const std::size_t stop = offsets[end];
    std::uint32_t entry = begin;
    while (position < stop) {
        const char *found = findBytes(arena + position, stop - position, needle.data(), needle.size());
        if (!found)
            break;
        entry = entryAt(offsets, entry, end, std::size_t(found - arena));
        const std::uint32_t nameBegin = offsets[entry];
        position = offsets[entry + 1];
        const std::uint8_t flags = flagTable[entry];
        if ((flags & NameIndex::Dead) || (wanted && !(flags & wanted)))
            continue;
        bool startsWith;
        if (oneWord) {
            // The name starts with the word exactly when its first match in the name is at the start.
            startsWith = found == arena + nameBegin;
        } else {
            const std::string_view name(arena + nameBegin, position - nameBegin - 1);
            bool all = true;
            for (std::size_t i = 0; i < words.size() && all; ++i) {
                if (i != lead && name.find(words[i]) == std::string_view::npos)
                    all = false;
            }
            if (!all)
                continue;
            startsWith = name.compare(0, first.size(), first) == 0;
        }
        const bool laterGroup = !query.byDate && !startsWith;
        hit(hitKey(laterGroup, mtimes[entry], entry));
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
    // Per chunk the keys below a bar, the bar lowered to the limit-th smallest key whenever the
    // room fills: most hits of a common word are turned away by one comparison.
    const std::size_t room = keptRoom(limit);
    buffers.kept.resize(chunks * room);
    buffers.keptSizes.assign(chunks, 0);
    buffers.counts.assign(chunks, 0);
    pool.run(chunks, [&](std::size_t chunk) {
        std::uint64_t *kept = buffers.kept.data() + chunk * room;
        std::size_t size = 0;
        std::uint64_t bar = ~std::uint64_t(0);
        std::uint64_t count = 0;
        scanChunk(index, query, buffers.bounds[chunk], buffers.bounds[chunk + 1], [&](std::uint64_t key) {
            ++count;
            if (key >= bar)
                return;
            kept[size++] = key;
            if (size == room) {
                std::nth_element(kept, kept + (limit - 1), kept + size);
                bar = kept[limit - 1];
                size = limit;
            }
        });
        if (size > limit) {
            std::nth_element(kept, kept + (limit - 1), kept + size);
            size = limit;
        }
        buffers.keptSizes[chunk] = std::uint32_t(size);
        buffers.counts[chunk] = count;
    });
    std::size_t total = 0;
    for (std::size_t chunk = 0; chunk < chunks; ++chunk) {
        total += buffers.counts[chunk];
        const std::uint64_t *kept = buffers.kept.data() + chunk * keptRoom(limit);
        keys->insert(keys->end(), kept, kept + buffers.keptSizes[chunk]);
    }
    const std::size_t kept = std::min(limit, keys->size());
    std::partial_sort(keys->begin(), keys->begin() + std::ptrdiff_t(kept), keys->end());
    keys->resize(kept);
    return total;
}

} // namespace tarvoseek
