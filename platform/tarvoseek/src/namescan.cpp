#include "namescan.h"

#include "bytesearch.h"

#include <algorithm>

namespace tarvoseek {

namespace {

constexpr std::size_t chunkBytes = 512 * 1024;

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

} // namespace

KindFilter kindFilterFromName(std::string_view type)
{
    if (type == "DOCUMENT FILE")
        return KindFilter::Document;
    if (type == "PICTURE FILE")
        return KindFilter::Picture;
    return KindFilter::All;
}

void scanNames(const NameIndex &index, const std::vector<std::string> &words, KindFilter filter, ScanPool &pool,
               std::vector<std::uint64_t> *keys)
{
    keys->clear();
    if (words.empty() || index.size() == 0)
        return;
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
    const std::uint32_t count = index.size();
    const std::uint8_t wanted = filter == KindFilter::Document ? NameIndex::Document
        : filter == KindFilter::Picture                        ? NameIndex::Picture
                                                               : 0;

    std::vector<std::uint32_t> bounds {0};
    for (std::size_t target = chunkBytes; target < offsets[count]; target += chunkBytes) {
        const auto at = std::uint32_t(std::upper_bound(offsets, offsets + count + 1, target) - offsets - 1);
        if (at > bounds.back())
            bounds.push_back(at);
    }
    bounds.push_back(count);
    const std::size_t chunks = bounds.size() - 1;
    std::vector<std::vector<std::uint64_t>> found(chunks);

    pool.run(chunks, [&](std::size_t chunk) {
        const std::uint32_t begin = bounds[chunk];
        const std::uint32_t end = bounds[chunk + 1];
        std::vector<std::uint64_t> &out = found[chunk];
        std::size_t position = offsets[begin];
        const std::size_t stop = offsets[end];
        std::uint32_t entry = begin;
        while (position < stop) {
            const char *hit = findBytes(arena + position, stop - position, needle.data(), needle.size());
            if (!hit)
                break;
            entry = entryAt(offsets, entry, end, std::size_t(hit - arena));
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
            const bool laterGroup = name.compare(0, first.size(), first) != 0;
            out.push_back(hitKey(laterGroup, index.mtime(entry), entry));
        }
    });

    std::size_t total = 0;
    for (const auto &part : found)
        total += part.size();
    keys->reserve(total);
    for (const auto &part : found)
        keys->insert(keys->end(), part.begin(), part.end());
}

} // namespace tarvoseek
