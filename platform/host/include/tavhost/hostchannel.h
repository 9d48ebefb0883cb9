#pragma once

#include "tavhost/ikhostinterface.h"

#include <QString>

#include <mutex>
#include <vector>

// The host's implementation of the message channel over Unix-domain sockets in the user's private
// runtime folder. A process is reachable under its target name once a listener is registered;
// only peers of the same user are served or answered.
class HostChannel final : public IKHostInterface
{
public:
    // Largest frame part accepted from a peer, in bytes.
    static constexpr int maxRequestBytes = 1 << 20;
    static constexpr int maxChannelBytes = 512;

    static HostChannel &instance();

    // The name under which this process is reached, set before a listener registers.
    void setTargetName(const QString &name);
    // Stops serving and removes the process's socket (at a normal end of the host).
    void shutdown();

    void registerListener(const char16_t *channel, void *context, HostTransmissionCallback callback) override;
    int isReady() override;
    int send(const char16_t *target, const char16_t *channel, IKMemBuffer *request, IKMemBuffer *reply, int timeoutMs,
             int flags) override;

    // The same send with raw request bytes, which need not be a well-formed text (tests).
    int sendBytes(const QString &target, const QString &channel, const QByteArray &request, QByteArray *reply,
                  int timeoutMs);

private:
    struct Listener
    {
        QString channel;
        void *context;
        HostTransmissionCallback callback;
    };

    HostChannel() = default;
    ~HostChannel() = default;
    bool startServing();
    void serve();
    void handleConnection(int connection);

    std::mutex lock;
    std::vector<Listener> listeners;
    QString targetName;
    QString socketPath;
    int listenFd = -1;
};
