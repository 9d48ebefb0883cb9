#pragma once

#include "tavhost/ikhostinterface.h"

#include <QObject>
#include <QString>

#include <QList>
#include <QPair>

#include <cstdint>
#include <mutex>

// The line to the host executable: a second start hands its command line to the running instance,
// which receives host messages here and passes them on as a signal on the GUI thread.
class KTavDesktopIpc : public QObject
{
    Q_OBJECT
public:
    static KTavDesktopIpc *instance();

    bool listenTransmission();
    bool sendTransmission(const QString &node, const QString &message, const QString &reply);

    // The host's callback, possibly on a thread of the host.
    static void onHostTransmission(void *context, const char16_t *channel, std::uintptr_t reserved,
                                   IKMemBuffer *request, IKMemBuffer *reply);

signals:
    void ipcTransmission(const QString &node, const QString &msg);

protected:
    void connectNotify(const QMetaMethod &signal) override;

private:
    KTavDesktopIpc();
    ~KTavDesktopIpc() override;
    void deliverEarlyMessages();

    IKHostInterface *hostInterface = nullptr;
    // Messages that arrived before anything received the signal (a second start during the first
    // one's start-up), delivered once something does.
    std::mutex earlyLock;
    bool receiving = false;
    QList<QPair<QString, QString>> earlyMessages;
};
