#pragma once

#include <cstddef>

namespace tarvoseek {

// The first occurrence of the needle in the haystack, or null. Vectorised: candidates are the
// positions where both the needle's first and last byte match.
const char *findBytes(const char *haystack, std::size_t haystackSize, const char *needle, std::size_t needleSize);

} // namespace tarvoseek
