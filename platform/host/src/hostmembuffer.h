#pragma once

#include "tavhost/ikhostinterface.h"

#include <vector>

// The host's own buffer for the messages it delivers and the replies it collects.
class HostMemBuffer final : public IKMemBuffer
{
public:
    HostMemBuffer() = default;
    HostMemBuffer(const char *bytes, int size);

    int alloc(int byteCount) override;
    int byteSize() override { return size; }
    char16_t *data() override { return units.empty() ? nullptr : units.data(); }

    const char *bytes() const { return reinterpret_cast<const char *>(units.data()); }

private:
    std::vector<char16_t> units;
    int size = 0;
};
