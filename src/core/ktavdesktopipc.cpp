/*
 * Exchanges text messages with the host executable over one named channel. sendTransmission joins
 * node and message with a separator into one request; onHostTransmission splits an incoming
 * request at the separator and answers "handled" or "error". Messages that come in before
 * ipcTransmission has a receiver are queued under earlyLock. The first connection to that signal
 * sets receiving and schedules deliverEarlyMessages; from then on incoming messages are emitted
 * directly.
 */
#include "core/ktavdesktopipc.h"
#include "core/kmembufferimpl.h"

#include "tavos/module.h"

#include <QMetaMethod>
#include <QStringList>

#include <algorithm>

namespace {

const QString channelName = QStringLiteral("_TRANSMISSION_");
const QString targetName = QStringLiteral("tavdesktop");
const QString separator = QStringLiteral("?=");
constexpr int sendTimeoutMs = 10000;
// No message of the module comes near this; anything larger is not read.
constexpr int maxRequestBytes = 1 << 20;

bool listenerRegistered = false;

// The request's text when it is a whole NUL-terminated UTF-16 text inside its buffer.
bool readRequest(IKMemBuffer *request, QString *text)
{
    if (!request)
        return false;
    const int size = request->byteSize();
    const char16_t *data = request->data();
    // An odd byte count cannot be whole UTF-16 units, and fewer than two bytes cannot hold even
    // the terminator.
    if (!data || size < 2 || size % 2 != 0 || size > maxRequestBytes)
        return false;
    const char16_t *end = data + size / 2;
    // The text ends at the first NUL; units after it are ignored.
    const char16_t *nul = std::find(data, end, u'\0');
    if (nul == end)
        return false;
    *text = QString::fromUtf16(data, int(nul - data));
    return true;
}

void writeReply(IKMemBuffer *reply, const QString &answer)
{
    // Two bytes per UTF-16 unit plus the terminator: "handled" has 7 units and takes 16 bytes.
    if (!reply || !reply->alloc(2 * answer.size() + 2) || !reply->data())
        return;
    char16_t *out = reply->data();
    std::copy_n(reinterpret_cast<const char16_t *>(answer.utf16()), answer.size(), out);
    out[answer.size()] = u'\0';
}

} // namespace

KTavDesktopIpc *KTavDesktopIpc::instance()
{
    // Allocated once and not deleted, so the pointer handed to the host as context stays valid
    // until the process ends.
    static KTavDesktopIpc *channel = new KTavDesktopIpc;
    return channel;
}

KTavDesktopIpc::KTavDesktopIpc()
{
    // Looked up at run time in the main module. If the symbol is missing, hostInterface stays null
    // and both listening and sending return false.
    auto getHostInterface = reinterpret_cast<GetHostInterfaceFunction>(tavos::mainModuleSymbol("GetHostInterface"));
    if (getHostInterface)
        getHostInterface(&hostInterface);
}

KTavDesktopIpc::~KTavDesktopIpc()
{
    hostInterface = nullptr;
}

bool KTavDesktopIpc::listenTransmission()
{
    if (listenerRegistered)
        return true;
    if (!hostInterface)
        return false;
    if (hostInterface->isReady())
        hostInterface->registerListener(reinterpret_cast<const char16_t *>(channelName.utf16()), this,
                                        &KTavDesktopIpc::onHostTransmission);
    listenerRegistered = true;
    return true;
}

bool KTavDesktopIpc::sendTransmission(const QString &node, const QString &message, const QString &reply)
{
    if (!hostInterface)
        return false;
    // Node "a" and message "b" travel as "a?=b".
    KMemBufferImpl request(node + separator + message);
    KMemBufferImpl replyBuffer(reply);
    return hostInterface->send(reinterpret_cast<const char16_t *>(targetName.utf16()),
                               reinterpret_cast<const char16_t *>(channelName.utf16()), &request, &replyBuffer,
                               sendTimeoutMs, 0)
        != 0;
}

void KTavDesktopIpc::onHostTransmission(void *context, const char16_t *channel, std::uintptr_t reserved,
                                        IKMemBuffer *request, IKMemBuffer *reply)
{
    Q_UNUSED(reserved);
    QString text;
    const bool rightChannel = channel && QString::fromUtf16(channel) == channelName;
    // A request that is not a whole text inside its buffer is refused like a wrong channel.
    if (!rightChannel || !readRequest(request, &text)) {
        writeReply(reply, QStringLiteral("error"));
        return;
    }
    // split gives at least one part, even for an empty text, so takeFirst has something to take.
    // Without a separator the whole text is the node and the message is empty.
    QStringList parts = text.split(separator);
    const QString node = parts.takeFirst();
    if (auto *channelObject = static_cast<KTavDesktopIpc *>(context)) {
        std::unique_lock<std::mutex> guard(channelObject->earlyLock);
        if (channelObject->receiving) {
            // Released before the emit: a slot that runs directly and connects to the signal would
            // enter connectNotify, which takes the same non-recursive mutex.
            guard.unlock();
            emit channelObject->ipcTransmission(node, parts.join(QString()));
        } else {
            channelObject->earlyMessages.append({node, parts.join(QString())});
        }
    }
    // Also the answer for a message that was only queued, so it does not tell that a receiver has
    // run.
    writeReply(reply, QStringLiteral("handled"));
}

void KTavDesktopIpc::connectNotify(const QMetaMethod &signal)
{
    if (signal != QMetaMethod::fromSignal(&KTavDesktopIpc::ipcTransmission))
        return;
    {
        std::lock_guard<std::mutex> guard(earlyLock);
        // receiving is not reset, so later connections do not schedule a second delivery.
        if (receiving)
            return;
        receiving = true;
    }
    // From the event loop, so that the receiver is fully built when they arrive.
    QMetaObject::invokeMethod(this, &KTavDesktopIpc::deliverEarlyMessages, Qt::QueuedConnection);
}

void KTavDesktopIpc::deliverEarlyMessages()
{
    QList<QPair<QString, QString>> messages;
    {
        std::lock_guard<std::mutex> guard(earlyLock);
        // Taken out under the lock and emitted without it, for the same reason as in
        // onHostTransmission.
        messages.swap(earlyMessages);
    }
    for (const auto &message : qAsConst(messages))
        emit ipcTransmission(message.first, message.second);
}
