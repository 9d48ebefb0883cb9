/*
 * Holds a message by byte count in whole UTF-16 units.
 */
#include "hostmembuffer.h"

#include <cstring>

HostMemBuffer::HostMemBuffer(const char *bytes, int byteCount)
{
    alloc(byteCount);
    if (byteCount > 0)
        std::memcpy(units.data(), bytes, size_t(byteCount));
}

int HostMemBuffer::alloc(int byteCount)
{
    if (byteCount < 0)
        return 0;
    size = byteCount;
    // Rounds up: 5 bytes take 3 units.
    units.assign(size_t(byteCount + 1) / 2, u'\0');
    return 1;
}
