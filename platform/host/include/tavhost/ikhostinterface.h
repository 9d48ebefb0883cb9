#pragma once

#include <cstdint>

// A buffer of UTF-16 units that the host and its modules exchange.
class IKMemBuffer
{
public:
    virtual int alloc(int byteCount) = 0;
    virtual int byteSize() = 0;
    virtual char16_t *data() = 0;

protected:
    ~IKMemBuffer() = default;
};

// Called by the host for every message that arrives for the process, on a thread of the host.
using HostTransmissionCallback = void (*)(void *context, const char16_t *channel, std::uintptr_t reserved,
                                          IKMemBuffer *request, IKMemBuffer *reply);

// The host executable's message channel between the suite's processes.
class IKHostInterface
{
public:
    virtual void registerListener(const char16_t *channel, void *context, HostTransmissionCallback callback) = 0;
    virtual int isReady() = 0;
    // Sends the request to the process known as target and waits for its reply; non-zero on success.
    virtual int send(const char16_t *target, const char16_t *channel, IKMemBuffer *request, IKMemBuffer *reply,
                     int timeoutMs, int flags)
        = 0;

protected:
    ~IKHostInterface() = default;
};

// The host's export that fills in its interface.
using GetHostInterfaceFunction = void (*)(IKHostInterface **hostInterface);
