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

// The keys of the files whose folded names hold every word.
void scanNames(const NameIndex &index, const std::vector<std::string> &words, KindFilter filter, ScanPool &pool,
               std::vector<std::uint64_t> *keys);

} // namespace tarvoseek
