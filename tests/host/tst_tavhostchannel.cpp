// The host's real channel: serving peers that stay idle or send slowly, and a sender whose target
// does not take the connection or the request.

#include "../common/rawpeer.h"

#include "tavhost/hostchannel.h"

#include "tavos/runtimedir.h"

#include <QElapsedTimer>
#include <QtTest>

#include <atomic>
#include <deque>

#include <sys/socket.h>
#include <sys/un.h>

namespace {

const QString target = QStringLiteral("channeltest");
std::atomic<int> delivered {0};

void answerHandled(void *, const char16_t *, std::uintptr_t, IKMemBuffer *, IKMemBuffer *reply)
{
    static const char16_t handled[] = u"handled";
    ++delivered;
    if (reply->alloc(sizeof handled) && reply->data())
        std::copy(std::begin(handled), std::end(handled), reply->data());
}

QString socketFor(const QString &name)
{
    return tavos::runtimeObjectPath(QStringLiteral("host-") + name, QStringLiteral(".sock"));
}

QByteArray text(const QString &message)
{
    return QByteArray(reinterpret_cast<const char *>(message.utf16()), (message.size() + 1) * 2);
}

// A hand-over as a second start sends it; the milliseconds it took, or -1 when it failed.
qint64 handOverMs(int timeoutMs = 10000)
{
    QElapsedTimer clock;
    clock.start();
    QByteArray reply;
    if (!HostChannel::instance().sendBytes(target, QStringLiteral("_TRANSMISSION_"),
                                           text(QStringLiteral("tavdesktop_active_window?=/src=test")), &reply,
                                           timeoutMs)
        || reply != text(QStringLiteral("handled")))
        return -1;
    return clock.elapsed();
}

// A listening socket of the test's own that takes no connection and reads nothing.
struct DeafTarget
{
    explicit DeafTarget(const QString &name, int backlog)
    {
        sockaddr_un address {};
        tavos::unixSocketAddress(socketFor(name), &address);
        fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
        ::listen(fd, backlog);
    }
    ~DeafTarget()
    {
        ::close(fd);
        for (int queued : fill)
            ::close(queued);
    }
    // Connects without waiting until the listener's queue is full.
    void fillQueue(const QString &name)
    {
        sockaddr_un address {};
        tavos::unixSocketAddress(socketFor(name), &address);
        for (;;) {
            const int peer = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
            fill.push_back(peer);
            if (::connect(peer, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
                return;
        }
    }
    int fd;
    std::vector<int> fill;
};

} // namespace

class TestTavHostChannel : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        HostChannel::instance().setTargetName(target);
        HostChannel::instance().registerListener(u"_TRANSMISSION_", nullptr, &answerHandled);
        QVERIFY(handOverMs() >= 0);
    }

    // Peers that connect and send nothing, or send a byte now and then, hold up no hand-over,
    // and each is dropped once its request has taken a second.
    void idleAndSlowPeersDelayNoHandOver()
    {
        std::deque<RawPeer> idle;
        for (int i = 0; i < 40; ++i) {
            idle.emplace_back(socketFor(target));
            QVERIFY(idle.back().isOpen());
        }
        RawPeer trickle(socketFor(target));
        QVERIFY(trickle.write(QByteArray(1, 'T')));
        const int before = delivered;
        const qint64 took = handOverMs();
        QVERIFY2(took >= 0 && took < 500, qPrintable(QString::number(took)));
        QCOMPARE(delivered - before, 1);

        QElapsedTimer clock;
        clock.start();
        bool dropped = false;
        while (!dropped && clock.elapsed() < 3000) {
            QTest::qWait(200);
            dropped = !trickle.write(QByteArray(1, 'A')) || trickle.closedWithin(0);
        }
        QVERIFY(dropped);
        QVERIFY2(clock.elapsed() < 2000, qPrintable(QString::number(clock.elapsed())));
        for (RawPeer &peer : idle)
            QVERIFY(peer.closedWithin(1000));
        QVERIFY(handOverMs() >= 0);
    }

    // A target whose queue is full, or that takes the connection and never reads a large request,
    // makes the send fail after its time-out instead of blocking it.
    void sendGivesUpAtItsTimeout()
    {
        {
            DeafTarget full(QStringLiteral("full"), 0);
            full.fillQueue(QStringLiteral("full"));
            QElapsedTimer clock;
            clock.start();
            QVERIFY(!HostChannel::instance().sendBytes(QStringLiteral("full"), QStringLiteral("_TRANSMISSION_"),
                                                       text(QStringLiteral("x")), nullptr, 500));
            QVERIFY2(clock.elapsed() >= 400 && clock.elapsed() < 3000, qPrintable(QString::number(clock.elapsed())));
        }
        {
            DeafTarget deaf(QStringLiteral("deaf"), 4);
            const QByteArray large(HostChannel::maxRequestBytes, 'x');
            QElapsedTimer clock;
            clock.start();
            QVERIFY(!HostChannel::instance().sendBytes(QStringLiteral("deaf"), QStringLiteral("_TRANSMISSION_"), large,
                                                       nullptr, 500));
            QVERIFY2(clock.elapsed() >= 400 && clock.elapsed() < 3000, qPrintable(QString::number(clock.elapsed())));
        }
    }
};

QTEST_GUILESS_MAIN(TestTavHostChannel)
#include "tst_tavhostchannel.moc"
