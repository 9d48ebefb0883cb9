/*
 * Keeps one owned array of UTF-16 units for the host, filled from a text or sized by alloc().
 */
#include "core/kmembufferimpl.h"

#include <algorithm>
#include <new>

KMemBufferImpl::KMemBufferImpl(const QString &text)
{
    const int n = text.size();
    if (n == 0)
        return;
    units = new char16_t[size_t(n) + 1]();
    std::copy_n(reinterpret_cast<const char16_t *>(text.utf16()), n, units);
    // Counted in bytes with the NUL: "ab" gives 6.
    size = 2 * n + 2;
}

KMemBufferImpl::~KMemBufferImpl()
{
    delete[] units;
}

int KMemBufferImpl::alloc(int byteCount)
{
    // Sizes come from the host: a negative or unobtainable size leaves an empty buffer.
    delete[] units;
    units = nullptr;
    size = 0;
    if (byteCount <= 0)
        return byteCount == 0 ? 1 : 0;
    // Odd sizes round up, so 5 bytes take 3 units; the contents start uninitialised.
    units = new (std::nothrow) char16_t[(size_t(byteCount) + 1) / 2];
    if (!units)
        return 0;
    size = byteCount;
    return 1;
}

int KMemBufferImpl::byteSize()
{
    return size;
}

char16_t *KMemBufferImpl::data()
{
    return units;
}
