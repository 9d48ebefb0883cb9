// The host's real channel: serving peers that stay idle or send slowly, and a sender whose target
// does not take the connection or the request.

#include "../common/framemutator.h"
#include "../common/rawpeer.h"

#include "core/ktavdesktopipc.h"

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

QString socketFor(const QString &name)
{
    return tavos::runtimeObjectPath(QStringLiteral("host-") + name, QStringLiteral(".sock"));
}

QByteArray text(const QString &message)
{
    return QByteArray(reinterpret_cast<const char *>(message.utf16()), (message.size() + 1) * 2);
}

// The module's own listener behind the channel, as in a running instance (with no object to tell).
void moduleListener(void *, const char16_t *channel, std::uintptr_t reserved, IKMemBuffer *request, IKMemBuffer *reply)
{
    ++delivered;
    KTavDesktopIpc::onHostTransmission(nullptr, channel, reserved, request, reply);
}

// A request frame as the host's sender writes it.
QByteArray requestFrame(const QString &channel, const QByteArray &request)
{
    const QByteArray name(reinterpret_cast<const char *>(channel.utf16()), channel.size() * 2);
    const quint32 header[3] = {0x48564154, quint32(name.size()), quint32(request.size())};
    return QByteArray(reinterpret_cast<const char *>(header), sizeof header) + name + request;
}

// Nothing, or one reply frame holding "handled" or "error".
bool wellFormedReply(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return true;
    const quint32 header[2] = {0x52564154, 0};
    const QByteArray magic(reinterpret_cast<const char *>(header), 4);
    if (bytes.size() < 8 || !bytes.startsWith(magic))
        return false;
    const QByteArray body = bytes.mid(8);
    return body.size() == int(*reinterpret_cast<const quint32 *>(bytes.constData() + 4))
        && (body == text(QStringLiteral("handled")) || body == text(QStringLiteral("error")));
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
        HostChannel::instance().registerListener(u"_TRANSMISSION_", nullptr, &moduleListener);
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

    // Mutated request frames, alone and in runs, get one well-formed reply or none; the channel
    // keeps handing over throughout.
    void mutatedFramesNeverStopTheChannel()
    {
        const QList<QByteArray> seeds {
            requestFrame(QStringLiteral("_TRANSMISSION_"), text(QStringLiteral("tavdesktop_active_window?=/src=x"))),
            requestFrame(QStringLiteral("_TRANSMISSION_"), text(QStringLiteral("a?=b?=c"))),
            requestFrame(QStringLiteral("_TRANSMISSION_"), text(QString())),
            requestFrame(QStringLiteral("_TRANSMISSION_"), QByteArray()),
            requestFrame(QStringLiteral("OTHER"), text(QStringLiteral("tavdesktop_exit?=0.0.0.0"))),
            requestFrame(QString(), text(QStringLiteral("x")))};
        FrameMutator mutator(seeds, FrameMutator::seedValue(20261226));
        const int cases = FrameMutator::caseCount(3000);
        for (int i = 0; i < cases; ++i) {
            const QByteArray input = mutator.next();
            RawPeer peer(socketFor(target));
            QVERIFY(peer.isOpen());
            bool closed = false;
            const QByteArray answer = peer.converse(input, 3000, &closed);
            QVERIFY2(
                closed,
                qPrintable(QStringLiteral("case %1 left open: %2").arg(i).arg(QString::fromLatin1(input.toHex()))));
            QVERIFY2(wellFormedReply(answer),
                     qPrintable(QStringLiteral("case %1: %2").arg(i).arg(QString::fromLatin1(input.toHex()))));
        }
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
