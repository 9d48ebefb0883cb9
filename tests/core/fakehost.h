#pragma once

#include "tavhost/ikhostinterface.h"

#include <QString>
#include <QStringList>

// A host for tests: records what the module registers and sends.
class FakeHost final : public IKHostInterface
{
public:
    static FakeHost &instance();

    void registerListener(const char16_t *channel, void *context, HostTransmissionCallback callback) override;
    int isReady() override
    {
        ++readyQueries;
        return ready;
    }
    int send(const char16_t *target, const char16_t *channel, IKMemBuffer *request, IKMemBuffer *reply, int timeoutMs,
             int flags) override;

    // Delivers a request as the host would, returning the reply's text.
    QString deliver(const QString &channel, IKMemBuffer *request);

    int ready = 1;
    int readyQueries = 0;
    int sendResult = 1;
    // Results of the next sends, taken in turn before sendResult.
    QList<int> nextSendResults;
    // How long each send blocks, as a target that takes the request and answers late.
    int sendDelayMs = 0;
    QString listenerChannel;
    void *listenerContext = nullptr;
    HostTransmissionCallback listenerCallback = nullptr;
    struct Sent
    {
        QString target;
        QString channel;
        QString request;
        int requestBytes;
        int replyBytes;
        int timeoutMs;
        int flags;
    };
    QList<Sent> sent;
};
