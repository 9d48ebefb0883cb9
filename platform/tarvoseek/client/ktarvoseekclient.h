#pragma once

#include "ktarvoseekhelper.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QTimer>

#include <string>

class QSocketNotifier;

// The search service's client object: one non-blocking socket served by the thread's event loop,
// so that no call waits for the service and every answer arrives as a signal of that thread.
class KTarvoseekClient : public KTarvoseekHelper
{
    Q_OBJECT
public:
    explicit KTarvoseekClient(QObject *parent = nullptr);
    ~KTarvoseekClient() override;

    void init(bool force) override;
    bool isConnected() const override;
    void search(const QString &text) override;
    void getSearchFileCount() override;
    void getSearchFileResult(int index, int range) override;
    void sortByFileDate() override;
    void setFilterPath(const QString &folder) override;
    void setFileType(const QString &type, int reserved) override;

private:
    enum class Link { Idle, Connecting, Handshaking, Ready };

    void tryConnect();
    bool startService();
    void openLink(int socket);
    void closeLink();
    void failInit();
    void linkLost();
    void send(const std::string &frame);
    void flush();
    void onReadable();
    bool handleFrame(const char *payload, int size);

    Link link = Link::Idle;
    bool forceStart = false;
    bool serviceStarted = false;
    int fd = -1;
    quint64 linkSerial = 0;
    QSocketNotifier *readNotifier = nullptr;
    QSocketNotifier *writeNotifier = nullptr;
    QByteArray input;
    QByteArray output;
    QTimer retryTimer;
    QElapsedTimer attemptClock;
    QString fileType;
};
