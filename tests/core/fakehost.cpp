/*
 * Plays the host towards the module: a single shared object notes the listener and each request
 * sent, answers with preset results, and passes requests back through the registered callback.
 * GetHostInterface has C linkage and default visibility so that it can be found by its plain name
 * at run time.
 */
#include "fakehost.h"

#include "core/kmembufferimpl.h"

#include <chrono>
#include <thread>

extern "C" __attribute__((visibility("default"))) void GetHostInterface(IKHostInterface **hostInterface)
{
    *hostInterface = &FakeHost::instance();
}

FakeHost &FakeHost::instance()
{
    // One object for the whole process, so recorded requests and preset results carry over from
    // one test to the next unless a test resets them.
    static FakeHost host;
    return host;
}

void FakeHost::registerListener(const char16_t *channel, void *context, HostTransmissionCallback callback)
{
    listenerChannel = QString::fromUtf16(channel);
    listenerContext = context;
    listenerCallback = callback;
}

int FakeHost::send(const char16_t *target, const char16_t *channel, IKMemBuffer *request, IKMemBuffer *reply,
                   int timeoutMs, int flags)
{
    // The size includes the closing zero unit: 10 bytes are 5 units, read as 4 characters. Below 2
    // bytes the length would come out as -1, which makes fromUtf16 search for a terminator, hence
    // the empty string.
    const int bytes = request->byteSize();
    sent.append({QString::fromUtf16(target), QString::fromUtf16(channel),
                 bytes >= 2 ? QString::fromUtf16(request->data(), bytes / 2 - 1) : QString(), bytes, reply->byteSize(),
                 timeoutMs, flags});
    // The request is recorded before the wait, so a slow send is already listed while it blocks.
    if (sendDelayMs > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(sendDelayMs));
    // With nextSendResults {0, 1} and sendResult 1, the first send returns 0 and the later ones 1.
    return nextSendResults.isEmpty() ? sendResult : nextSendResults.takeFirst();
}

QString FakeHost::deliver(const QString &channel, IKMemBuffer *request)
{
    // registerListener must have run first, as the callback is called unchecked. The reply lives
    // just for this call, so its text is copied out before returning.
    KMemBufferImpl reply;
    listenerCallback(listenerContext, reinterpret_cast<const char16_t *>(channel.utf16()), 0, request, &reply);
    if (reply.byteSize() < 2 || !reply.data())
        return {};
    return QString::fromUtf16(reply.data());
}
