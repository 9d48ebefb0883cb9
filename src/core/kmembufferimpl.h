#pragma once

#include "tavhost/ikhostinterface.h"

#include <QString>

// The module's buffer for the host channel: a heap array of UTF-16 units it owns.
class KMemBufferImpl final : public IKMemBuffer
{
public:
    KMemBufferImpl() = default;
    // The text and its terminating NUL; an empty text gives no array and size 0.
    explicit KMemBufferImpl(const QString &text);
    ~KMemBufferImpl();
    KMemBufferImpl(const KMemBufferImpl &) = delete;
    KMemBufferImpl &operator=(const KMemBufferImpl &) = delete;

    int alloc(int byteCount) override;
    int byteSize() override;
    char16_t *data() override;

private:
    char16_t *units = nullptr;
    int size = 0;
};
